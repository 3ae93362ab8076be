#pragma once

class QWidget;

// Enter in any control of the window moves the focus on as Tab does: the key is swallowed
// and a Tab is sent instead, so Enter never presses a button or saves. Lives as long as the
// window. The window may also be a panel inside a window (the filters of a child window of
// the main window): then only the panel's controls are affected.
void InstallEnterMovesOn(QWidget *window);

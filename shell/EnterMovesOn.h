#pragma once

class QWidget;

// Enter in any control of the window moves the focus on as Tab does: the key is swallowed
// and a Tab is sent instead, so Enter never presses a button or saves. Lives as long as the
// window.
void InstallEnterMovesOn(QWidget *window);

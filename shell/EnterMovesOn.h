#pragma once

class QWidget;

// Enter in any control of the window moves the focus on as Tab does: the key is swallowed
// and a Tab is sent instead, so Enter never presses a button or saves. Lives as long as the
// window. The window may also be a panel inside a window (the filters of a child window of
// the main window): then only the panel's controls are affected. Also makes sure date fields
// are one stop (below).
void InstallEnterMovesOn(QWidget *window);

// A date field (QDateEdit, QDateTimeEdit) is one stop for the keyboard everywhere in the
// program: Enter and Tab leave it for the next control, Shift+Tab for the previous one, instead
// of stepping through its year, month and day (the parts are reached with the arrow keys).
// One application-wide event filter does it for every date field, so no window has to remember
// to; it is installed once, by the application object, by the first window with Enter-moves-on
// and by the first MDI child, whichever comes first. Date editors inside grid cells are left to
// their grid, which has its own meaning for Tab.
void InstallDateFieldsOneStop();

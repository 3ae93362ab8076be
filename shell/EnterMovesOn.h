#pragma once

class QWidget;

// Enter in any control of the window moves the focus on as Tab does: the key is swallowed
// and a Tab is sent instead, so Enter never saves from a field. Enter on a focused push or tool
// button presses it (that is what the clerk walked to it for). Lives as long as the window. The
// window may also be a panel inside a window (the filters of a child window of the main
// window): then only the panel's controls are affected. Also installs the program's key rules
// (below).
void InstallEnterMovesOn(QWidget *window);

// Key rules that hold for every window of the program, installed once as one application-wide
// event filter (by the application object, by the first window with Enter-moves-on and by the
// first MDI child, whichever comes first):
// - Enter on a focused push or tool button presses it, also in windows without Enter-moves-on.
// - A date field (QDateEdit, QDateTimeEdit) is one stop for the keyboard: Enter and Tab leave
//   it for the next control, Shift+Tab for the previous one, instead of stepping through its
//   year, month and day (the parts are reached with the arrow keys and the mouse).
// - Entering a date field, by any key or by a click, selects the whole date; a date typed then
//   starts at the year, so 20261202 gives 2026-12-02 wherever the caret was before. The arrow
//   keys step the last part (the day, or the month of a month picker).
// Date editors inside grid cells are left to their grid.
void InstallDateFieldsOneStop();

// Enter on a focused push or tool button presses it (not auto-repeated keys: holding Enter
// does not save twice). True when the key was taken.
bool PressFocusedButton(QWidget *widget, int key, bool autoRepeat);

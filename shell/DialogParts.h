#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;

// Pieces the dialogs and list windows share, so that they look and behave alike.
namespace DialogParts {

// A password edit that shows "*" for every character typed.
QLineEdit *passwordEdit(const QString &objectName);

// A bold line of text (the dialogs' headers).
QLabel *boldLabel(const QString &text, const QString &objectName);

// The large bold title above the grid of a list window, named lblTitle.
QLabel *titleLabel(const QString &text);

// Two buttons at the bottom right, neither of them a default button (Enter moves on).
QHBoxLayout *buttonRow(QPushButton **ok, const QString &okName, const QString &okCaption, QPushButton **cancel,
                       const QString &cancelName, const QString &cancelCaption);

// Stacks the parts (header may be null), fixes the dialog's size (width 0: as laid out) and
// turns Enter into Tab.
void finish(QDialog *dialog, QLabel *header, QLayout *fields, QHBoxLayout *buttons, int width = 0);

} // namespace DialogParts

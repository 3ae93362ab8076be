#pragma once

#include <QString>
#include <functional>

class QDialog;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;

// Pieces shared by the add/modify dialogs of the master data.
namespace MdyParts {

// The bold line at the top that names the spec or department the rows belong to.
QLabel *headerLabel(const QString &text, const QString &objectName);

// 保存 and 取消 at the bottom right; neither is a default button (Enter moves on).
QHBoxLayout *saveCancelRow(QPushButton **save, QPushButton **cancel);

// Lays out header, fields and buttons, fixes the size, and turns Enter into Tab.
void finish(QDialog *dialog, QLabel *header, QLayout *fields, QHBoxLayout *buttons);

// Shows the refusal when there is one; otherwise runs save and reports a failure as
// "保存失败(...)" (a row changed by someone else since it was read as the refusal it is).
// True when the row was saved.
bool saveUnlessRefused(const QString &refusal, const std::function<void()> &save);

} // namespace MdyParts

/*
 * Thin wrappers over DialogParts that give the add/modify dialogs one header, button row and
 * layout, plus a shared refuse-or-save step.
 */
#include "masterdata/MdyParts.h"

#include "shell/DialogParts.h"
#include "shell/Msg.h"
#include "store/AppError.h"


namespace MdyParts {

QLabel *headerLabel(const QString &text, const QString &objectName)
{
    return DialogParts::boldLabel(text, objectName);
}

QHBoxLayout *saveCancelRow(QPushButton **save, QPushButton **cancel)
{
    return DialogParts::buttonRow(save, QStringLiteral("btnSave"), QStringLiteral("保存"), cancel,
                                  QStringLiteral("btnCancel"), QStringLiteral("取消"));
}

void finish(QDialog *dialog, QLabel *header, QLayout *fields, QHBoxLayout *buttons)
{
    DialogParts::finish(dialog, header, fields, buttons);
}

bool saveUnlessRefused(const QString &refusal, const std::function<void()> &save)
{
    if (!refusal.isEmpty()) {
        Msg::refuse(refusal);
        return false;
    }
    // A refusal means save never runs. Only AppError is caught and reported; any other exception
    // leaves this function.
    try {
        save();
    } catch (const AppError &e) {
        Msg::saveFailed(e);
        return false;
    }
    return true;
}

} // namespace MdyParts

/*
 * Runs modal dialogs either with exec() or through the current ModalScript, which answers them by
 * class name without showing them. Each script becomes current when constructed and puts back the
 * previous one when destroyed, so scripts must be destroyed in reverse order of construction.
 */
#include "shell/Modal.h"

#include <QDialog>
#include <QMetaObject>
#include <QVariant>

namespace {
ModalScript *g_modal = nullptr;
}

int ExecModal(QDialog *dialog)
{
    if (g_modal)
        return g_modal->run(dialog);
    return dialog->exec();
}

ModalScript::ModalScript() : m_previous(g_modal)
{
    g_modal = this;
}

ModalScript::~ModalScript()
{
    g_modal = m_previous;
}

ModalScript &ModalScript::on(const QString &className, Handler handler)
{
    m_handlers.insert(className, std::move(handler));
    return *this;
}

int ModalScript::run(QDialog *dialog)
{
    // A stand-in for a dialog of a later release answers to the class it stands for.
    const QVariant standsFor = dialog->property("formClassName");
    const QString name =
        standsFor.isValid() ? standsFor.toString() : QString::fromLatin1(dialog->metaObject()->className());
    shown << name;
    const auto it = m_handlers.constFind(name);
    // A dialog with no handler is still recorded in shown, then rejected.
    if (it == m_handlers.constEnd()) {
        dialog->setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    // The handler's return value becomes both the dialog's result and ExecModal's.
    const int result = it.value()(dialog);
    dialog->setResult(result);
    return result;
}

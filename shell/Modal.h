#pragma once

#include <QHash>
#include <QString>
#include <functional>

class QDialog;

// Every modal showing of one of our dialogs goes through ExecModal, so that a test can
// stand in for the person in front of it.
int ExecModal(QDialog *dialog);

// Installed for its lifetime: a dialog whose class has a handler is passed to it instead of
// being shown; the handler returns the dialog's result (QDialog::Accepted / Rejected).
// Dialogs without a handler are recorded and rejected.
class ModalScript {
public:
    using Handler = std::function<int(QDialog *)>;
    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript &) = delete;
    ModalScript &operator=(const ModalScript &) = delete;

    ModalScript &on(const QString &className, Handler handler);

    QStringList shown; // class names, in order
    int run(QDialog *dialog);

private:
    QHash<QString, Handler> m_handlers;
    ModalScript *m_previous;
};

#include "shell/Application.h"

#include "shell/EnterMovesOn.h"
#include "shell/Msg.h"
#include "store/AppError.h"

JjgzApplication::JjgzApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    InstallDateFieldsOneStop();
}

void ShowUnhandledError(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        Msg::appError(app->message());
    else
        Msg::appError(QString::fromUtf8(e.what()));
}

bool JjgzApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowUnhandledError(e);
    }
    return false;
}

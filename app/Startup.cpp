#include "app/Startup.h"

#include "app/Forms.h"
#include "app/MainDM.h"
#include "shell/Application.h"
#include "shell/HelpTopics.h"
#include "shell/Input.h"
#include "shell/Login.h"
#include "shell/MainFrm.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/NewDb.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/DatabaseConfig.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <cstdio>
#include <memory>

int CheckDatabase()
{
    TdmMain dm;
    if (dm.ConnectDatabase())
        return 0;
    std::fprintf(stderr, "%s\n", dm.connectFailureMessage().toUtf8().constData());
    return 1;
}

bool ConnectAndSignIn(TdmMain &dm, int *exitCode)
{
    // The first start: the window makes the database itself. Cancelled, the program ends as a
    // cancelled sign-in does.
    const DatabaseConfig config = DatabaseConfig::current();
    if (const QString file = AppPaths::databaseFile(); !config.server && !QFileInfo::exists(file)) {
        TfrmNewDb create(file);
        if (ExecModal(&create) != QDialog::Accepted) {
            *exitCode = 0;
            return false;
        }
    }
    bool connected = dm.ConnectDatabase();
    // A server that wants a password libpq has none for (no ~/.pgpass): asked once, kept in
    // memory only.
    if (!connected && config.server && dm.lastConnectError().startsWith(DatabaseConfig::passwordRefusedText())) {
        TfrmInput ask;
        ask.setWindowTitle(QStringLiteral("数据库服务器密码"));
        ask.Label1->setText(QStringLiteral("请输入数据库服务器的密码："));
        ask.Edit1->setEchoMode(QLineEdit::Password);
        if (ExecModal(&ask) != QDialog::Accepted) {
            *exitCode = 0;
            return false;
        }
        dm.setServerPassword(ask.Edit1->text());
        connected = dm.ConnectDatabase();
    }
    if (!connected) {
        Msg::refuse(dm.connectFailureMessage());
        *exitCode = 1;
        return false;
    }
    TfrmLogin login(dm.session());
    if (ExecModal(&login) != QDialog::Accepted) {
        *exitCode = 0;
        return false;
    }
    try {
        dm.session().signIn(TfrmLogin::OperatorNameOf(login.operatorText()), login.businessDate());
    } catch (const AppError &e) {
        // On a server the connection becomes the operator's own here; the server may have gone.
        Msg::refuse(QStringLiteral("连接数据库库失败(") + e.message() + QLatin1Char(')'));
        *exitCode = 1;
        return false;
    }
    *exitCode = 0;
    return true;
}

int RunApplication()
{
    HelpTopics::installF1(qApp);
    TdmMain dm;
    int exitCode = 0;
    if (!ConnectAndSignIn(dm, &exitCode))
        return exitCode;
    int result = 0;
    try {
        TfrmMain main(dm.session(), AppForms(dm.session()));
        main.showMaximized();
        result = QApplication::exec();
    } catch (const std::exception &e) {
        // The main window could not be built (a damaged table, say): say why, then end.
        ShowUnhandledError(e);
        result = 1;
    }
    return result;
}

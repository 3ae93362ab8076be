// jjgz: the piece-rate payroll program.

#include "app/Startup.h"
#include "shell/AppLanguage.h"
#include "shell/AppStyle.h"
#include "shell/Application.h"
#include "store/BuildInfo.h"

#include <QIcon>

#include <cstdio>
#include <cstring>

namespace {

// Answered before the application object exists: no display is needed to ask for them.
bool answeredWithoutWindow(int argc, char *argv[], int *exitCode)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::fputs(BuildInfo::versionText(QStringLiteral("jjgz")).toUtf8().constData(), stdout);
            *exitCode = 0;
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("用法：jjgz [选项]\n\n"
                       "计件工资管理系统的窗口程序。\n\n"
                       "数据在应用目录中：环境变量 JJGZ_HOME 指定的目录；未指定时为程序所在目录"
                       "（能写入时），否则为 ~/.local/share/jjgz。\n\n"
                       "第一次启动时还没有数据库，程序请管理员设定密码并创建数据库。\n\n"
                       "选项：\n"
                       "  --check      只检查数据库能否打开（不显示窗口），能打开时退出码为 0\n"
                       "  --version    显示版本\n"
                       "  --help       显示本说明\n",
                       stdout);
            *exitCode = 0;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    int exitCode = 0;
    if (answeredWithoutWindow(argc, argv, &exitCode))
        return exitCode;
    // --check shows no window, so it needs no display either: without one, Qt's default
    // platform would abort before the database is even looked at.
    bool checkOnly = false;
    for (int i = 1; i < argc; ++i)
        checkOnly = checkOnly || std::strcmp(argv[i], "--check") == 0;
    if (checkOnly && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    JjgzApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("jjgz"));
    QApplication::setOrganizationName(QStringLiteral("jjgz"));
    // The desktop matches the windows to the menu entry (jjgz.desktop) by this name, and the
    // windows carry its icon: the theme's when installed, the built-in pictures otherwise.
    QGuiApplication::setDesktopFileName(QStringLiteral("jjgz"));
    QIcon builtIn;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/jjgz-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("jjgz"), builtIn));
    ApplyChineseLanguage(app);
    ApplyAppStyle(app);
    if (QApplication::arguments().contains(QStringLiteral("--check")))
        return CheckDatabase();
    return RunApplication();
}

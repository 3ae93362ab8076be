// jjgz: the piece-rate payroll program.

#include "app/Startup.h"
#include "shell/AppLanguage.h"
#include "shell/AppStyle.h"
#include "shell/Application.h"

int main(int argc, char *argv[])
{
    JjgzApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("jjgz"));
    QApplication::setOrganizationName(QStringLiteral("jjgz"));
    ApplyChineseLanguage(app);
    ApplyAppStyle(app);
    if (QApplication::arguments().contains(QStringLiteral("--check")))
        return CheckDatabase();
    return RunApplication();
}

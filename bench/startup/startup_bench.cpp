// Time from process start to the sign-in dialog on screen: the program's own start-up path
// (application object, style and fonts, database connection and checks, sign-in dialog), which
// quits as soon as the dialog has been shown. Run it from a folder laid out like the
// application folder: startup_bench DIR. Prints the milliseconds spent inside main().

#include "app/MainDM.h"
#include "shell/AppStyle.h"
#include "shell/Application.h"
#include "shell/Login.h"
#include "store/AppPaths.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    JjgzApplication app(argc, argv);
    if (argc > 1)
        AppPaths::setExeDir(QString::fromLocal8Bit(argv[1]));
    ApplyAppStyle(app);
    TdmMain dm;
    if (!dm.ConnectDatabase()) {
        std::fprintf(stderr, "%s\n", qPrintable(dm.connectFailureMessage()));
        return 1;
    }
    TfrmLogin login(dm.conZt());
    login.show();
    QTimer::singleShot(0, &app, [&] {
        std::printf("sign-in dialog shown after %lld ms\n", static_cast<long long>(clock.elapsed()));
        app.quit();
    });
    return app.exec();
}

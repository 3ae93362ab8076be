// Time from process start to the sign-in dialog on screen: the program's own start-up path
// (application object, language, style and fonts, database connection and checks, sign-in
// dialog), which quits as soon as the dialog has been shown. Run it from a folder laid out like
// the application folder: startup_bench DIR. Prints the milliseconds spent inside main(), and
// where they went.
//
// The program's own faces are found beside the executable, as the installed program finds
// them (the build links fonts/ into the benchmark's folder).

#include "app/MainDM.h"
#include "shell/AppLanguage.h"
#include "shell/AppStyle.h"
#include "shell/Application.h"
#include "shell/Login.h"
#include "store/AppPaths.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <utility>
#include <vector>

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<const char *, qint64>> steps;
    qint64 last = 0;
    const auto step = [&](const char *name) {
        const qint64 now = clock.nsecsElapsed();
        steps.emplace_back(name, now - last);
        last = now;
    };
    JjgzApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("jjgz"));
    QApplication::setOrganizationName(QStringLiteral("jjgz"));
    if (argc > 1)
        AppPaths::setExeDir(QString::fromLocal8Bit(argv[1]));
    step("application object");
    ApplyChineseLanguage(app);
    step("language");
    ApplyAppStyle(app);
    step("style and fonts");
    TdmMain dm;
    if (!dm.ConnectDatabase()) {
        std::fprintf(stderr, "%s\n", qPrintable(dm.connectFailureMessage()));
        return 1;
    }
    step("database opened and checked");
    TfrmLogin login(dm.conZt());
    step("dialog built");
    login.show();
    QTimer::singleShot(0, &app, [&] {
        step("dialog shown");
        std::printf("sign-in dialog shown after %lld ms\n", static_cast<long long>(clock.elapsed()));
        for (const auto &[name, ns] : steps)
            std::printf("  %-28s %6.1f ms\n", name, double(ns) / 1e6);
        app.quit();
    });
    return app.exec();
}

#pragma once

#include <QApplication>

// The GUI application object. An error that escapes an event handler is shown in the
// default error box ("工资管理系统"), the action it came from is abandoned and the program
// keeps running.
class JjgzApplication : public QApplication {
public:
    JjgzApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs fn and shows any error it throws in the default error box. Returns false after an error.
template <typename Fn>
bool Guarded(Fn &&fn);

void ShowUnhandledError(const std::exception &e);

template <typename Fn>
bool Guarded(Fn &&fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        ShowUnhandledError(e);
        return false;
    }
}

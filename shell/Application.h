#pragma once

#include <QApplication>
#include <concepts>
#include <functional>
#include <type_traits>

// The GUI application object. An error that escapes an event handler is shown in the
// default error box ("工资管理系统"), the action it came from is abandoned and the program
// keeps running.
class JjgzApplication : public QApplication {
public:
    JjgzApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs fn and shows any error it throws in the default error box. Returns false after an error.
template <typename Fn> bool Guarded(Fn &&fn);

void ShowUnhandledError(const std::exception &e);

template <typename Fn> bool Guarded(Fn &&fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        ShowUnhandledError(e);
        return false;
    }
}

// Connects a signal to a handler so that an error thrown by the handler (by the core, as a rule)
// is shown in the default error box and abandons only that action. Every handler that calls
// the core is connected through here:
//
//   ConnectGuarded(btnSave, &QPushButton::clicked, this, &TfrmX::btnSaveClick);
//   ConnectGuarded(edtCode, &QLineEdit::textEdited, this, [this] { search(); });
//
// The handler may take the signal's arguments or none of them.
template <typename Sender, typename SignalClass, typename... Args, typename Receiver, typename Handler>
requires std::derived_from<Sender, SignalClass> QMetaObject::Connection
ConnectGuarded(Sender *sender, void (SignalClass::*signal)(Args...), Receiver *receiver, Handler handler)
{
    return QObject::connect(sender, signal, receiver, [receiver, handler](Args... args) {
        Guarded([&] {
            if constexpr (std::is_member_function_pointer_v<Handler>) {
                if constexpr (std::is_invocable_v<Handler, Receiver *, Args...>)
                    std::invoke(handler, receiver, args...);
                else
                    std::invoke(handler, receiver);
            } else if constexpr (std::is_invocable_v<Handler, Args...>) {
                std::invoke(handler, args...);
            } else {
                std::invoke(handler);
            }
        });
    });
}

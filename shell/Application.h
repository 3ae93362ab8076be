#pragma once

#include <QApplication>
#include <concepts>
#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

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

// The default error box; a ConversionError (text that is no number or date) is an input
// refusal instead (Msg::refuse, "提示").
void ShowUnhandledError(const std::exception &e);

// Asked before every handler connected with ConnectGuarded runs: false abandons the action, the
// gate having said why. The main window checks there that its database file is still the one
// it opened. None is set by default.
void SetActionGate(std::function<bool()> gate);
bool PassActionGate();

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

namespace GuardDetail {

// Calls fn with as many of the leading arguments as it takes (all of them, fewer, or none), as
// Qt does for slots that ignore a signal's trailing arguments.
template <typename Fn, typename Tuple, std::size_t N = std::tuple_size_v<Tuple>>
void callWithLeading(Fn &&fn, Tuple &args)
{
    if constexpr (N == 0) {
        std::invoke(fn);
    } else {
        if constexpr ([]<std::size_t... I>(std::index_sequence<I...>) {
                          return std::is_invocable_v<Fn, std::tuple_element_t<I, Tuple>...>;
                      }(std::make_index_sequence<N>{})) {
            [&]<std::size_t... I>(std::index_sequence<I...>)
            {
                std::invoke(fn, std::get<I>(args)...);
            }
            (std::make_index_sequence<N>{});
        } else {
            callWithLeading<Fn, Tuple, N - 1>(std::forward<Fn>(fn), args);
        }
    }
}

} // namespace GuardDetail

// Connects a signal to a handler so that an error thrown by the handler (by the core, as a rule)
// is shown in the default error box and abandons only that action; the action gate is asked
// first. Every handler that calls the core is connected through here:
//
//   ConnectGuarded(btnSave, &QPushButton::clicked, this, &TfrmX::btnSaveClick);
//   ConnectGuarded(edtCode, &QLineEdit::textEdited, this, [this] { search(); });
//
// The handler may take the signal's arguments, the leading ones, or none of them.
template <typename Sender, typename SignalClass, typename... Args, typename Receiver, typename Handler>
requires std::derived_from<Sender, SignalClass> QMetaObject::Connection
ConnectGuarded(Sender *sender, void (SignalClass::*signal)(Args...), Receiver *receiver, Handler handler)
{
    return QObject::connect(sender, signal, receiver, [receiver, handler](Args... args) {
        Guarded([&] {
            if (!PassActionGate())
                return;
            std::tuple<Args...> given(args...);
            if constexpr (std::is_member_function_pointer_v<Handler>) {
                GuardDetail::callWithLeading(
                    [&](auto &&...a) -> decltype(std::invoke(handler, receiver, a...)) {
                        return std::invoke(handler, receiver, a...);
                    },
                    given);
            } else {
                GuardDetail::callWithLeading(handler, given);
            }
        });
    });
}

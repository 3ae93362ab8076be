#include "shell/Application.h"

#include "shell/EnterMovesOn.h"
#include "shell/Msg.h"
#include "store/AppError.h"

#include <QScopeGuard>

JjgzApplication::JjgzApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    InstallDateFieldsOneStop();
}

void ShowUnhandledError(const std::exception &e)
{
    // Text typed where a number or a date belongs ("-" in a number cell) is refused like every
    // other input, not reported as a failure of the program.
    // Likewise a save refused because the data changed under it: nothing failed, the user
    // reads again.
    if (const auto *conversion = dynamic_cast<const ConversionError *>(&e))
        Msg::refuse(conversion->message());
    else if (const auto *stale = dynamic_cast<const StaleDataError *>(&e))
        Msg::refuse(stale->message());
    else if (const auto *app = dynamic_cast<const AppError *>(&e))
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

namespace {
std::function<bool()> g_actionGate;
bool g_inGate = false;
} // namespace

void SetActionGate(std::function<bool()> gate)
{
    g_actionGate = std::move(gate);
}

bool PassActionGate()
{
    // The gate's own message box runs an event loop: what is clicked meanwhile is not asked again.
    if (!g_actionGate || g_inGate)
        return true;
    g_inGate = true;
    const auto reset = qScopeGuard([] { g_inGate = false; });
    return g_actionGate();
}

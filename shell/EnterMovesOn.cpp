#include "shell/EnterMovesOn.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

class EnterFilter : public QObject {
public:
    explicit EnterFilter(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // Only keys meant for this window or panel (not for a drop-down list or another
        // window): isAncestorOf stops at window boundaries.
        if (!m_window || (widget != m_window && !m_window->isAncestorOf(widget)))
            return false;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &tab);
        return true;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

void InstallEnterMovesOn(QWidget *window)
{
    // Key events go to the focused control, so the filter watches the application and
    // picks out the keys of this window.
    qApp->installEventFilter(new EnterFilter(window));
}

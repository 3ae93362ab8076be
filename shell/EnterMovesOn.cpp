#include "shell/EnterMovesOn.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTimeEdit>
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

// QWidget's own focus chain walk (focusNextPrevChild) is protected; reaching it through a
// derived class is what QWidget::event does for a Tab that no control wants.
struct FocusChain : QWidget {
    static bool move(QWidget *from, bool next)
    {
        bool (QWidget::*step)(bool) = &FocusChain::focusNextPrevChild;
        return (from->*step)(next);
    }
};

class DateFieldFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *edit = qobject_cast<QDateTimeEdit *>(watched);
        if (!edit)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        bool next = true;
        switch (key->key()) {
        case Qt::Key_Tab:
            next = !(key->modifiers() & Qt::ShiftModifier);
            break;
        case Qt::Key_Backtab:
            next = false;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            break;
        default:
            return false;
        }
        for (QWidget *w = edit->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
            if (qobject_cast<QAbstractItemView *>(w))
                return false; // a cell editor: Tab belongs to the grid
        // The parent walks the window's focus chain from the focused control (the date field
        // itself), skipping the date field's own steps from part to part.
        if (QWidget *parent = edit->parentWidget())
            FocusChain::move(parent, next);
        return true;
    }
};

} // namespace

void InstallDateFieldsOneStop()
{
    static QPointer<QObject> filter;
    if (filter || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    filter = new DateFieldFilter(qApp);
    qApp->installEventFilter(filter);
}

void InstallEnterMovesOn(QWidget *window)
{
    InstallDateFieldsOneStop();
    // Key events go to the focused control, so the filter watches the application and
    // picks out the keys of this window.
    qApp->installEventFilter(new EnterFilter(window));
}

#include "shell/MdiChild.h"

#include "shell/EnterMovesOn.h"
#include "shell/StatusLine.h"
#include "shell/ToolBars.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>

namespace {

// A text field takes some Ctrl keys for itself (Ctrl+E moves to the end of the line, Ctrl+K
// deletes to it): in a child window the window's command with that key comes first, so that
// 导出 (Ctrl+E) works from the filter field the register opens in. A key no command of the
// window has stays with the field.
class CommandKeysFirst : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!(key->modifiers() & Qt::ControlModifier))
            return false;
        MdiChild *window = nullptr;
        for (QObject *o = watched; o && !window; o = o->parent())
            window = qobject_cast<MdiChild *>(o);
        if (!window || !window->hasToolBar())
            return false;
        const QKeySequence pressed(key->keyCombination());
        for (QAction *action : window->toolBar()->actions()) {
            if (action->isEnabled() && action->isVisible() && action->shortcut() == pressed) {
                event->ignore(); // not the field's: the shortcut goes to the command
                return true;
            }
        }
        return false;
    }
};

void InstallCommandKeysFirst()
{
    static QPointer<CommandKeysFirst> filter;
    if (!filter && qApp) {
        filter = new CommandKeysFirst(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace

MdiChild::MdiChild(QWidget *parent) : QWidget(parent)
{
    InstallDateFieldsOneStop(); // filter panels have date fields too
    InstallCommandKeysFirst();
    auto *menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("actContextMenu"));
    menuKey->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(menuKey, &QAction::triggered, this, &MdiChild::contextMenuByKey);
    addAction(menuKey);
}

MdiChild::~MdiChild()
{
    // Once docked the tool bar belongs to the main window's widget tree; it goes with us.
    delete m_toolBar.data();
}

QString MdiChild::formClassName() const
{
    return QString::fromLatin1(metaObject()->className());
}

QToolBar *MdiChild::toolBar()
{
    if (!m_toolBar) {
        m_toolBar = new QToolBar;
        m_toolBar->setObjectName(objectName().isEmpty() ? QStringLiteral("ToolBar")
                                                        : objectName() + "ToolBar");
        ToolBars::setUp(m_toolBar);
        m_toolBar->hide();
    }
    return m_toolBar;
}

void MdiChild::addCommandsTo(QMenu *menu)
{
    if (!m_toolBar)
        return;
    bool first = true;
    for (QAction *action : m_toolBar->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        if (first && !menu->isEmpty())
            menu->addSeparator();
        first = false;
        menu->addAction(action);
    }
}

void MdiChild::contextMenuEvent(QContextMenuEvent *event)
{
    delete m_commandMenu.data();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuCommands"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addCommandsTo(menu);
    if (menu->isEmpty()) {
        delete menu;
        event->ignore();
        return;
    }
    m_commandMenu = menu;
    // Shown without waiting here, so that the window goes on while it is open (and a test can
    // choose from it with the keys, as a clerk does).
    menu->popup(event->globalPos());
    menu->setActiveAction(menu->actions().constFirst());
}

void MdiChild::contextMenuByKey()
{
    QWidget *target = QApplication::focusWidget();
    if (!target || !isAncestorOf(target))
        target = this;
    // At the current cell of a list, as the menu key puts it; otherwise in the middle of the control.
    QPoint at = target->rect().center();
    if (auto *view = qobject_cast<QAbstractItemView *>(target); view && view->currentIndex().isValid()) {
        const QRect cell = view->visualRect(view->currentIndex());
        if (cell.isValid())
            at = view->viewport()->mapTo(view, cell.center());
    }
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
}

QMdiSubWindow *MdiChild::subWindow() const
{
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

void MdiChild::closeWindow()
{
    if (QMdiSubWindow *frame = subWindow())
        frame->close();
    else
        close();
}

void MdiChild::closeWithoutAsking()
{
    m_closeAgreed = true;
    closeWindow();
}

void MdiChild::closeEvent(QCloseEvent *event)
{
    if (!m_closeAgreed && !mayClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // Closing only the inner widget would leave an empty frame behind.
    if (event->isAccepted())
        if (QMdiSubWindow *frame = subWindow())
            frame->close();
}

// Reached by the keys that no control of the window took.
void MdiChild::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (hasUnsavedValues()) {
            ShowStatus(this, QStringLiteral("窗口中输入的数据还没有保存，按Esc不关闭窗口；要关闭请按“退出”"));
            return;
        }
        closeWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

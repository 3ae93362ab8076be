#include "shell/ToolBars.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

namespace ToolBars {

namespace {
constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 45;
} // namespace

void setUp(QToolBar *bar)
{
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(26, 26));
    bar->setMovable(false);
    bar->setFloatable(false);
    // The bar belongs where the program puts it; no menu to hide it.
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->toggleViewAction()->setEnabled(false);
    bar->setStyleSheet(QStringLiteral("QToolBar { spacing: 1px; padding: 1px 2px; }"
                                      "QToolBar::separator { width: 8px; }"));
}

QAction *addButton(QToolBar *bar, const QString &objectName, const QString &caption, ToolIcons::Kind icon,
                   int tag)
{
    auto *action = new QAction(ToolIcons::icon(icon), caption, bar);
    action->setObjectName(QStringLiteral("act") + objectName);
    action->setProperty("Tag", tag);
    bar->addAction(action);
    QToolButton *button = buttonOf(bar, action);
    button->setObjectName(objectName);
    button->setProperty("Tag", tag);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setAutoRaise(true);
    QFont f = button->font();
    f.setPixelSize(12);
    button->setFont(f);
    return action;
}

QToolButton *buttonOf(QToolBar *bar, QAction *action)
{
    return qobject_cast<QToolButton *>(bar->widgetForAction(action));
}

} // namespace ToolBars

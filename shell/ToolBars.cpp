#include "shell/ToolBars.h"

#include <QAction>
#include <QFontMetrics>
#include <QHash>
#include <QKeySequence>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace ToolBars {

namespace {
constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 45;

// Keys for the commands a clerk gives most, the same in every window that has them. A key
// only works while its bar is shown, so the active window's command is the one it gives.
// Delete, Enter, F2 and Ctrl+F stay with the grids; 退出 is Esc's where a window has it.
QKeySequence keyOf(const QString &caption)
{
    static const QHash<QString, QKeySequence> keys{
        {QStringLiteral("刷新"), QKeySequence(Qt::Key_F5)},
        {QStringLiteral("查询"), QKeySequence(Qt::Key_F5)},
        {QStringLiteral("调出"), QKeySequence(Qt::Key_F5)},
        {QStringLiteral("增加"), QKeySequence(Qt::CTRL | Qt::Key_N)},
        {QStringLiteral("添加"), QKeySequence(Qt::CTRL | Qt::Key_N)},
        {QStringLiteral("保存"), QKeySequence(Qt::CTRL | Qt::Key_S)},
        {QStringLiteral("打印"), QKeySequence(Qt::CTRL | Qt::Key_P)},
        {QStringLiteral("导出"), QKeySequence(Qt::CTRL | Qt::Key_E)},
        {QStringLiteral("计算"), QKeySequence(Qt::Key_F9)},
        {QStringLiteral("重新登陆"), QKeySequence(Qt::CTRL | Qt::Key_L)},
        {QStringLiteral("退出系统"), QKeySequence(Qt::CTRL | Qt::Key_Q)},
        // The commands of one window or a few; each key means one thing wherever it is used.
        {QStringLiteral("修改"), QKeySequence(Qt::CTRL | Qt::Key_M)},
        {QStringLiteral("删除"), QKeySequence(Qt::CTRL | Qt::Key_D)},
        {QStringLiteral("工资条"), QKeySequence(Qt::CTRL | Qt::Key_T)},
        {QStringLiteral("工资表"), QKeySequence(Qt::CTRL | Qt::Key_B)},
        {QStringLiteral("对账单"), QKeySequence(Qt::CTRL | Qt::Key_J)},
        {QStringLiteral("重新生成"), QKeySequence(Qt::CTRL | Qt::Key_R)},
        {QStringLiteral("校验"), QKeySequence(Qt::CTRL | Qt::Key_K)},
        {QStringLiteral("设置"), QKeySequence(Qt::Key_F8)},
        {QStringLiteral("定位"), QKeySequence(Qt::CTRL | Qt::Key_G)},
        {QStringLiteral("常用"), QKeySequence(Qt::Key_F6)},
        {QStringLiteral("选择"), QKeySequence(Qt::Key_F7)},
        {QStringLiteral("复制"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
        {QStringLiteral("工价"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
        {QStringLiteral("详细"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
        {QStringLiteral("生产进度"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J)},
        {QStringLiteral("班组"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)},
        {QStringLiteral("撤销"), QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {QStringLiteral("员工卡"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
        {QStringLiteral("班组卡"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
        {QStringLiteral("打印员工卡"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
        {QStringLiteral("打印菲票"), QKeySequence(Qt::CTRL | Qt::Key_P)},
    };
    return keys.value(caption);
}

// 退出 closes a child window: Esc does that already (after whatever Esc cancels first), so the
// button only names the key.
bool closesWithEsc(const QString &caption)
{
    return caption == QStringLiteral("退出");
}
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
    if (const QKeySequence key = keyOf(caption); !key.isEmpty()) {
        action->setShortcut(key);
        action->setToolTip(QStringLiteral("%1（%2）").arg(caption, key.toString(QKeySequence::NativeText)));
    } else if (closesWithEsc(caption)) {
        action->setToolTip(QStringLiteral("%1（Esc）").arg(caption));
    }
    bar->addAction(action);
    QToolButton *button = buttonOf(bar, action);
    button->setObjectName(objectName);
    button->setProperty("Tag", tag);
    button->setAutoRaise(true);
    QFont f = button->font();
    f.setPixelSize(12);
    button->setFont(f);
    // A longer caption widens its button: a caption is never shown cut.
    const int wanted = QFontMetrics(f).horizontalAdvance(caption) + 10;
    button->setFixedSize(std::max(kButtonWidth, wanted), kButtonHeight);
    return action;
}

QToolButton *buttonOf(QToolBar *bar, QAction *action)
{
    return qobject_cast<QToolButton *>(bar->widgetForAction(action));
}

} // namespace ToolBars

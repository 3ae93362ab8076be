#pragma once

#include "shell/ToolIcons.h"

#include <QString>

class QAction;
class QToolBar;
class QToolButton;

// The one look of every tool bar of the program (the main window's and those the child
// windows dock into it): buttons 60 x 45 pixels with the picture above a 12-pixel caption,
// separators 8 pixels wide.
namespace ToolBars {

void setUp(QToolBar *bar);

// Appends a button named objectName. The returned action is the command: connect its
// triggered() signal, and enable, disable or hide the button through it. tag is kept as
// the "Tag" property of both the action and the button. The common commands get their key
// (刷新/查询/调出 F5, 增加/添加 Ctrl+N, 保存 Ctrl+S, 打印 Ctrl+P, 导出 Ctrl+E, 计算 F9, 重新登陆
// Ctrl+L, 退出系统 Ctrl+Q), and so do the others (修改 Ctrl+M, 删除 Ctrl+D, 工资条 Ctrl+T, 工资表
// Ctrl+B, 对账单 Ctrl+J, 重新生成 Ctrl+R, 校验 Ctrl+K, 设置 F8, 定位 Ctrl+G, 常用 F6, 选择 F7,
// 复制 Ctrl+Shift+C, 撤销 Ctrl+Z, 员工卡 Ctrl+Shift+K; 退出 is Esc), shown in the button's tip.
QAction *addButton(QToolBar *bar, const QString &objectName, const QString &caption, ToolIcons::Kind icon,
                   int tag = 0);

// The button showing the action on the bar.
QToolButton *buttonOf(QToolBar *bar, QAction *action);

} // namespace ToolBars

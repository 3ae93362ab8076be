#pragma once

#include <QList>
#include <QString>

// The rule that turns an operator's grants and the switched-off commands into enabled,
// disabled and hidden commands. Plain data in, plain data out: the main window copies its
// menu items and tool buttons into these lists, applies the rule and copies the result back.

// One menu item or tool button. Tag 0 is governed by no permission; caption "-" is a separator.
struct CommandState {
    int tag = 0;
    QString caption;
    bool visible = true;
    bool enabled = true;
};

namespace Permissions {

// The command a permission id governs: the first one, in the given order, with that Tag.
qsizetype firstWithTag(const QList<CommandState> &items, int tag);

// The administrator gets every tagged command enabled. Anyone else gets every tagged
// command disabled, then the first command of each granted id enabled again.
void applyGrants(QList<CommandState> &items, bool administrator, const QList<int> &granted);

// Hides the first command of each switched-off id. Nothing is ever shown again here.
void hideSwitchedOff(QList<CommandState> &items, const QList<int> &switchedOff);

// Hides separators at the top of a menu, right after another separator and at its end,
// and returns whether the menu itself is to be visible (it has a visible command). A menu
// with Tag 1 is left as it is. Visibility counts, not the enabled state.
bool tidyMenu(int menuTag, bool menuVisible, QList<CommandState> &items);

} // namespace Permissions

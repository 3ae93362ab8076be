/*
 * Plain functions that set the visible and enabled flags of command lists. firstWithTag is the
 * lookup the others use, so when two items share a tag only the first one is affected. tidyMenu
 * then cleans the separators of a single menu.
 */
#include "shell/Permissions.h"

namespace Permissions {

namespace {
const QString kSeparator = QStringLiteral("-");
}

qsizetype firstWithTag(const QList<CommandState> &items, int tag)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].tag == tag)
            return i;
    return -1;
}

void applyGrants(QList<CommandState> &items, bool administrator, const QList<int> &granted)
{
    // Only tags above 0 change. With tags {0,3,3} and a non-administrator granted {3}, the tag-0
    // item keeps its state, the first 3 ends enabled and the second ends disabled.
    for (CommandState &item : items)
        if (item.tag > 0)
            item.enabled = administrator;
    if (administrator)
        return;
    for (int id : granted) {
        const qsizetype i = firstWithTag(items, id);
        // Without id > 0, a granted 0 would reach the first tag-0 item.
        if (i >= 0 && id > 0)
            items[i].enabled = true;
    }
}

void hideSwitchedOff(QList<CommandState> &items, const QList<int> &switchedOff)
{
    for (int id : switchedOff) {
        const qsizetype i = firstWithTag(items, id);
        // Tag 0 marks commands no permission governs (separators, 重新登陆, 退出系统).
        if (i >= 0 && id > 0)
            items[i].visible = false;
    }
}

bool tidyMenu(int menuTag, bool menuVisible, QList<CommandState> &items)
{
    // Tag 1 returns the menu's current visibility and leaves its items alone.
    if (menuTag == 1)
        return menuVisible;
    bool hasCommand = false;
    bool haveLast = false;
    QString lastCaption;
    qsizetype lastPos = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        CommandState &item = items[i];
        if (item.visible && item.caption != kSeparator)
            hasCommand = true;
        // For "-",A,"-","-",B,"-": the first is hidden (nothing visible before it), the third
        // kept, the fourth hidden (it follows a kept separator), and the last one is hidden below.
        if (item.caption == kSeparator && (!haveLast || lastCaption == kSeparator))
            item.visible = false;
        if (item.visible) {
            haveLast = true;
            lastCaption = item.caption;
            lastPos = i;
        }
    }
    if (haveLast && lastCaption == kSeparator)
        items[lastPos].visible = false;
    return hasCommand;
}

} // namespace Permissions

#pragma once

#include <QIcon>

// Pictures of the tool buttons, drawn in code so that they stay sharp at any size. Every
// icon carries a normal and a disabled (greyed) picture.
namespace ToolIcons {

enum class Kind {
    // main tool bar
    PieceEntry, // 计件录入: a form with a pencil
    WageEntry,  // 工资录入: a coin with a pencil
    PaySlip,    // 工资条: a pay slip
    PaySheet,   // 发放表: a ruled sheet
    Summary,    // 汇总表: a bar chart
    Spec,       // 规格设置: a product box
    Process,    // 工序设置: gears
    Workers,    // 职工名册: two people
    Login,      // 重新登陆: a key
    Exit,       // 退出系统 / 退出: an open door
    // commands of the child windows
    Add,
    Modify,
    Delete,
    Save,
    Cancel,
    Print,
    Locate,
    Export,
    Settings,
    Query,
    Calculate,
    Load,
    Refresh,
    Copy,
    Select,
};

QIcon icon(Kind kind);

} // namespace ToolIcons

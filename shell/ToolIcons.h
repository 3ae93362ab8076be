#pragma once

#include <QIcon>

// Pictures of the tool buttons: SVG files built into the program (":/icons/…"), so that they
// stay sharp at any size. The standard actions take the desktop theme's picture when it has
// one. A disabled button's picture is greyed by Qt.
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

// The picture of a command; the same icon (and its pictures rendered once per size) on every call.
QIcon icon(Kind kind);

// The program's own picture, without the desktop theme's.
QString fileOf(Kind kind);

} // namespace ToolIcons

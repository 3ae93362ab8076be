#pragma once

// The permission ids: roles.roleid, and the Tag of the menu item and tool button each one
// governs. Every command table, permission test and the delivered roles catalogue names them
// here; no bare 1301 elsewhere. Grants read from the database stay plain numbers (an
// installation may carry ids of its own).
enum class PermissionId : int {
    None = 0,         // governed by no permission (重新登陆, 退出系统, the menus themselves)
    InitialSetup = 1, // the whole menu 【初始设置】
    PieceEntry = 1001,
    WageEntry = 1003,
    NextMonth = 1005,
    CloseMonth = 1007,   // 工资月份结账; reopening is the administrator's alone
    PieceQuery = 1301,   // also printing pay slips in the wage window
    PieceSummary = 1303, // also printing the pay sheet in the wage window
    WageQuery = 1305,
    WageSummary = 1307,
    BankFile = 1309,
    Specs = 1503,
    Processes = 1505,
    WageItems = 1509,
    WageFormulas = 1511,
    Departments = 1512,
    TaxRates = 1513, // 个人所得税税率表
    Workers = 1515,
    Operators = 1701,
    Grants = 1703,
    OwnPassword = 1705,
    DataInit = 1901,
    Backup = 1903,
    Restore = 1905,
    Params = 1907,
    OperationLog = 1909,
    Help = 2101,
    About = 2105,
};

// What printing a worker's wage items needs, wherever they are printed (pay slips, the wage
// part of a 对账单): the grant that 工资条 checks.
constexpr PermissionId PrintWagesPermission = PermissionId::PieceQuery;

constexpr int RoleId(PermissionId id)
{
    return static_cast<int>(id);
}

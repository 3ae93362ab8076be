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
    Orders = 1009,       // 生产单: orders, bundles, tickets, worker cards, progress
    Scan = 1011,         // 扫码录入
    Reprice = 1013,      // 工价调整
    PieceQuery = 1301,   // also printing pay slips in the wage window
    PieceSummary = 1303, // also printing the pay sheet in the wage window
    WageQuery = 1305,
    WageSummary = 1307,
    BankFile = 1309,
    TaxFile = 1311,        // 个税申报文件 and the person file
    TaxYear = 1313,        // 年度收入纳税明细
    MinimumWage = 1315,    // 最低工资检查
    Dashboard = 1317,      // 生产看板
    PaySlipLayout = 1319,  // 工资条格式
    Specs = 1503,
    Processes = 1505,
    WageItems = 1509,
    WageFormulas = 1511,
    Departments = 1512,
    TaxRates = 1513, // 个人所得税税率表
    Workers = 1515,
    WageParams = 1517, // 工资参数
    Teams = 1519,      // 班组设置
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

#pragma once

#include <QString>

// Longest texts the database keeps, in characters: the schema declares its text columns with
// these sizes and the forms and checks refuse longer input with them. Codes must fit the 20
// characters that piece-work records keep for them.
namespace FieldLimits {
constexpr int Code = 20; // every code column: departments, specs, processes, workers
constexpr int DepartName = 50;
constexpr int SpecName = 100;
constexpr int ProcessName = 100;
constexpr int Unit = 20;
constexpr int WorkerName = 50;
constexpr int Sex = 4;
constexpr int IdCard = 30;
constexpr int Education = 20;
constexpr int Address = 100;
constexpr int Phone = 30;
constexpr int BankAccount = 50;
constexpr int Remark = 100;
constexpr int OperatorNo = 20;
constexpr int OperatorName = 20;
constexpr int OrderNo = 50;
constexpr int RoleName = 50;
constexpr int ParamValue = 255;
constexpr int PasswordHash = 255;
constexpr int ItemField = 10; // wage item column names f1, f2, ...
constexpr int ItemName = 50;  // wage item names
constexpr int ItemSize = 10;  // a text item's width, kept as text
constexpr int ReopenReason = 200;
constexpr int LayoutName = 50;    // bank transfer file layouts
constexpr int LayoutText = 100;   // a fixed text column of a layout
constexpr int WageParamName = 30; // wage parameters ([最低工资标准] in formulas)
constexpr int WageParamNote = 100;
constexpr int IdType = 30;        // 证件类型 of a worker
constexpr int SheetName = 31;     // a worksheet's name, as the spreadsheets allow it
constexpr int FileName = 100;     // the file name a tax layout writes by default
constexpr int TeamName = 50;      // 班组名称
constexpr int DefectReason = 30;  // 次品原因

// "<label>不能超过<max>个字符" when the text is longer than max, else empty.
QString CheckLength(const QString &text, int max, const QString &label);
} // namespace FieldLimits

// Some columns count their size in GB2312 bytes, as the program's first database did: a
// character outside ASCII takes two (a character outside the BMP too: one character, two bytes).
int GbByteLength(const QString &text);
// The longest start of the text that fits in the given number of GB2312 bytes; a character is
// never cut in half.
QString TruncateToGbBytes(const QString &text, int bytes);

#pragma once

#include <QString>

// Longest texts the master data accepts, in characters. Codes must fit the 20 characters
// that piece-work records keep for them.
namespace FieldLimits {
constexpr int Code = 20;
constexpr int DepartName = 50;
constexpr int SpecName = 100;
constexpr int ProcessName = 100;
constexpr int Unit = 20;
constexpr int WorkerName = 50;
constexpr int IdCard = 30;
constexpr int Education = 20;
constexpr int Address = 100;
constexpr int Phone = 30;
constexpr int BankAccount = 50;
constexpr int Remark = 100;

// "<label>不能超过<max>个字符" when the text is longer than max, else empty.
QString CheckLength(const QString &text, int max, const QString &label);
} // namespace FieldLimits

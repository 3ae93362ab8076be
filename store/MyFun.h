#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// Text, number and settings-file routines shared by every window. None of them touches
// the database.

// Whole number from text: blanks trimmed, empty text gives 0, anything that is not a whole
// number (optional sign) throws ConversionError.
qint64 StrToIntOrZero(const QString &text);

// Decimal form of the number, left-padded with "0" to width; never cut.
QString PadWithZeros(qint64 number, int width);

// The value rounded to the given decimals the way an accountant rounds: first to 15
// significant digits, then half away from zero. RoundFixed(2, 0.005 * 3) == 0.02,
// RoundFixed(2, 1.005) == 1.01, RoundFixed(2, 99.994) == 99.99; negative decimals round to
// tens, hundreds...: RoundFixed(-1, 125) == 130. Never gives -0.
double RoundFixed(int decimals, double value);

// Every amount of money (price x quantity, a formula's result, a typed value) goes through this
// one rounding: RoundFixed(2, value).
double RoundMoney(double value);

// The largest number of money or quantity the program keeps: beyond it a value is refused
// ("超出范围").
constexpr double kLargestAmount = 1e12;
// A double holds a decimal number exactly up to 15 significant digits; a value with more (a
// bank card number kept in a text item) is refused, never silently changed.
constexpr int kMaxSignificantDigits = 15;
// Digits from the first non-zero digit to the last non-zero one of a number written in
// decimals ("0012.500" has 3, "6222020200112233445" has 19, "0" has 0); -1 when the text is no
// plain decimal number (an optional sign, digits, an optional point and digits, blanks around).
int SignificantDigits(const QString &text);

// True for values held as numbers (integers of every width, floating point); not for booleans.
bool IsNumberValue(const QVariant &value);

// A field or editor value as a number: null or empty gives 0, text is read as a number
// (ConversionError when it is not one).
double VariantToFloat(const QVariant &value);

// Replaces search by replacement, in time proportional to the length of the text:
// - a replacement shorter than search: its first occurrence is replaced, looking again from the
//   start each time, until the text holds none ("aa" by "a" in "aaaa" gives "a");
// - otherwise the repetition could go on for ever (a name that contains its own code, or "ab"
//   by "bbaa" in "aab") or for very long, so every occurrence of the original text is replaced
//   once, left to right ("f1" by "11ff" in "ff1" gives "f11ff").
QString ReplaceAllText(const QString &text, const QString &search, const QString &replacement);

// Pieces of the text between delimiters: "a,,b" -> a, "", b; "a,b," -> a, b; "" -> none.
QStringList SplitText(const QString &text, QChar delimiter);

// The bracketed code text "[" + code + "]" + name taken apart.
QString BracketCode(const QString &text);
QString BracketName(const QString &text);
bool HasBracketCode(const QString &text);
QString BracketText(const QString &code, const QString &name);

// config.ini beside the executable.
QString ReadConfig(const QString &section, const QString &key, const QString &defaultValue);
void WriteConfig(const QString &section, const QString &key, const QString &value);

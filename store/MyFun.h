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

// The value rounded to the given decimals the way money is rounded here: first to 18
// significant digits, then half away from zero. RoundFixed(2, 99.994) == 99.99.
double RoundFixed(int decimals, double value);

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

#include "store/MyFun.h"

#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/IniFile.h"
#include "store/RoundByDigits.h"

#include <QLocale>
#include <algorithm>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

qint64 StrToIntOrZero(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    qint64 v = 0;
    if (re.match(t).hasMatch())
        v = t.toLongLong(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("“%1”不是有效的整数。").arg(text));
    return v;
}

QString PadWithZeros(qint64 number, int width)
{
    QString s = QString::number(number);
    if (s.size() < width)
        s = QString(width - s.size(), QLatin1Char('0')) + s;
    return s;
}

double RoundFixedByDigits(int decimals, double value)
{
    if (!std::isfinite(value) || value == 0)
        return value == 0 ? 0.0 : value;
    decimals = std::clamp(decimals, -15, 15);

    // First to 15 significant digits, as an accountant's spreadsheet holds a number:
    // 0.005 * 3 is 0.015000000000000000312 in binary and 291.65 * 0.1 is 29.165000000000003,
    // but 1.005 is 1.00499999999999989; at 15 digits all three are the decimal they stand for.
    // Then half away from zero on those decimal digits. "d.dddddddddddddde+XX".
    char buf[48];
    *std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific, 14).ptr = '\0';
    const bool negative = buf[0] == '-';
    const char *p = buf + (negative ? 1 : 0);
    const char *e = std::strchr(p, 'e');
    if (!e)
        return value;
    char digits[20];
    int count = 0;
    for (const char *c = p; c < e && count < 19; ++c)
        if (*c >= '0' && *c <= '9')
            digits[count++] = *c;
    const int exponent = std::atoi(e + 1);

    // Leading digits that stay: those before the point plus the decimals (fewer, or none, when
    // the decimals are negative: -1 keeps tens).
    const long keep = long(exponent) + 1 + decimals;
    // kept[0] is room for a carry out of the first digit (9.99 -> 10.00).
    char kept[24];
    int n = 1;
    kept[0] = '0';
    bool roundUp = false;
    long scale = decimals; // the kept digits as an integer times 10^-scale
    if (keep >= count) {
        // Nothing to cut at this many decimals: the value at 15 digits.
        for (int i = 0; i < count; ++i)
            kept[n++] = digits[i];
        scale = long(count) - 1 - exponent;
    } else {
        for (long i = 0; i < keep; ++i)
            kept[n++] = digits[i];
        roundUp = keep >= 0 && digits[keep] >= '5';
    }
    if (n == 1)
        kept[n++] = '0';
    if (roundUp) {
        for (int i = n - 1; i >= 0; --i) {
            if (kept[i] == '9') {
                kept[i] = '0';
            } else {
                ++kept[i];
                break;
            }
        }
    }
    // Read back as strtod would: the nearest double to the decimal result.
    char text[64];
    int length = 0;
    if (negative)
        text[length++] = '-';
    std::memcpy(text + length, kept, size_t(n));
    length += n;
    text[length++] = 'e';
    length = int(std::to_chars(text + length, text + sizeof text, -scale).ptr - text);
    double result = 0;
    std::from_chars(text, text + length, result);
    return result == 0 ? 0.0 : result;
}

double RoundFixed(int decimals, double value)
{
    // Most amounts are far from a half: there the digits need not be written out. For up to four
    // decimals and values below 10^9, 15 significant digits reach past the decimals kept, and
    // moving the value to them shifts it by less than 10^-14 of itself; the product below errs
    // by half a unit in its last place. Where the part past the decimals kept lies further than
    // both from a half, both roundings give the same whole number of units, and dividing it by
    // the scale is the nearest double to that decimal, as reading it back would give.
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
    const double size = std::fabs(value);
    if (decimals >= 0 && decimals <= 4 && size < 1e9) {
        const double scaled = size * kScale[decimals];
        const double whole = std::floor(scaled);
        const double part = scaled - whole;
        if (std::fabs(part - 0.5) > 1e-13 * std::max(scaled, 1.0)) {
            const double units = part > 0.5 ? whole + 1 : whole;
            if (units == 0)
                return 0.0;
            const double result = units / kScale[decimals];
            return value < 0 ? -result : result;
        }
    }
    return RoundFixedByDigits(decimals, value);
}

double RoundMoney(double value)
{
    return RoundFixed(2, value);
}

int SignificantDigits(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    int first = -1, last = -1, digits = 0, points = 0, position = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('.')) {
            if (++points > 1)
                return -1;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        ++digits;
        if (c != QLatin1Char('0')) {
            if (first < 0)
                first = position;
            last = position;
        }
        ++position;
    }
    if (digits == 0)
        return -1;
    return first < 0 ? 0 : last - first + 1;
}

bool IsNumberValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

double VariantToFloat(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    if (IsNumberValue(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    const QString t = value.toString().trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const double d = QLocale::c().toDouble(t, &ok);
    if (!ok)
        throw ConversionError(QStringLiteral("“%1”不是有效的数值。").arg(t));
    return d;
}

QString ReplaceAllText(const QString &text, const QString &search, const QString &replacement)
{
    if (search.isEmpty())
        return text;
    const qsizetype m = search.size();
    if (replacement.size() >= m) {
        // Looking again from the start could go on for ever ("ab" by "bbaa" in "aab") or for a
        // time that grows with the square of the text; one pass it is.
        QString once = text;
        return once.replace(search, replacement);
    }

    // A shorter replacement: every step shortens the text, so the repetition ends. Done in one
    // sweep: characters move from the input to the output one by one, and an output that ends
    // in search is cut back and the replacement goes in front of the rest of the input. The
    // first occurrence from the start is always the one whose end comes first, so this makes
    // the same replacements in the same order as searching again from the start each time.
    // border[k]: length of the longest proper border of search[0..k] (Knuth-Morris-Pratt).
    std::vector<qsizetype> border(size_t(m), 0);
    for (qsizetype k = 1, b = 0; k < m; ++k) {
        while (b > 0 && search[k] != search[b])
            b = border[size_t(b - 1)];
        if (search[k] == search[b])
            ++b;
        border[size_t(k)] = b;
    }

    QString out;
    out.reserve(text.size());
    std::vector<qsizetype> matched; // matched[i]: length of search matched after out[0..i]
    matched.reserve(size_t(text.size()));
    QString pending; // replacement text still to be read, last character first
    qsizetype next = 0;
    while (!pending.isEmpty() || next < text.size()) {
        QChar c;
        if (!pending.isEmpty()) {
            c = pending.back();
            pending.chop(1);
        } else {
            c = text[next++];
        }
        qsizetype b = matched.empty() ? 0 : matched.back();
        while (b > 0 && c != search[b])
            b = border[size_t(b - 1)];
        if (c == search[b])
            ++b;
        out.append(c);
        matched.push_back(b);
        if (b == m) {
            out.chop(m);
            matched.resize(matched.size() - size_t(m));
            for (qsizetype k = replacement.size() - 1; k >= 0; --k)
                pending.append(replacement[k]);
        }
    }
    return out;
}

QStringList SplitText(const QString &text, QChar delimiter)
{
    QStringList pieces;
    if (text.isEmpty())
        return pieces;
    pieces = text.split(delimiter);
    if (text.endsWith(delimiter))
        pieces.removeLast();
    return pieces;
}

QString BracketCode(const QString &text)
{
    if (text.isEmpty() || !text.contains(QLatin1Char('[')))
        return QString();
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close < 0)
        return QString();
    if (close <= 1)
        return QString();
    return text.mid(1, close - 1);
}

QString BracketName(const QString &text)
{
    if (text.isEmpty() || !text.contains(QLatin1Char('[')))
        return QString();
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close < 0)
        return QString();
    return text.mid(close + 1);
}

bool HasBracketCode(const QString &text)
{
    return text.contains(QLatin1Char('[')) && text.contains(QLatin1Char(']')) && !BracketCode(text).isEmpty();
}

QString BracketText(const QString &code, const QString &name)
{
    return QLatin1Char('[') + code + QLatin1Char(']') + name;
}

QString ReadConfig(const QString &section, const QString &key, const QString &defaultValue)
{
    return IniFile(AppPaths::configFile()).read(section, key, defaultValue);
}

void WriteConfig(const QString &section, const QString &key, const QString &value)
{
    IniFile(AppPaths::configFile()).write(section, key, value);
}

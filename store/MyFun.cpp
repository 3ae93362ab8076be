#include "store/MyFun.h"

#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/IniFile.h"

#include <QLocale>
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
        throw ConversionError(QStringLiteral("“%1”不是有效的整数").arg(text));
    return v;
}

QString PadWithZeros(qint64 number, int width)
{
    QString s = QString::number(number);
    if (s.size() < width)
        s = QString(width - s.size(), QLatin1Char('0')) + s;
    return s;
}

double RoundFixed(int decimals, double value)
{
    if (!std::isfinite(value))
        return value;
    if (decimals < 0)
        decimals = 0;

    // 18 significant digits: "d.ddddddddddddddddde+XX" (exactly as printf's %.17e writes them,
    // several times faster: a month's calculation rounds every calculated item of every worker).
    char buf[64];
    *std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific, 17).ptr = '\0';
    const bool negative = buf[0] == '-';
    const char *p = buf + (negative ? 1 : 0);
    const char *e = std::strchr(p, 'e');
    if (!e)
        return value;
    char digits[24];
    int count = 0;
    for (const char *c = p; c < e && count < 23; ++c)
        if (*c >= '0' && *c <= '9')
            digits[count++] = *c;
    const int exponent = std::atoi(e + 1);

    // Number of leading digits that stay: those before the point plus the decimals.
    const long keep = long(exponent) + 1 + decimals;
    if (keep >= count)
        return value == 0 ? 0.0 : value;

    // kept[0] is room for a carry out of the first digit (9.99 -> 10.00).
    char kept[32];
    int n = 1;
    kept[0] = '0';
    bool roundUp = false;
    if (keep >= 0) {
        for (long i = 0; i < keep; ++i)
            kept[n++] = digits[i];
        roundUp = digits[keep] >= '5';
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
    // The kept digits as an integer times 10^-decimals, read back as strtod would.
    char text[64];
    int length = 0;
    if (negative)
        text[length++] = '-';
    std::memcpy(text + length, kept, size_t(n));
    length += n;
    text[length++] = 'e';
    text[length++] = '-';
    length = int(std::to_chars(text + length, text + sizeof text, decimals).ptr - text);
    double result = 0;
    std::from_chars(text, text + length, result);
    return result == 0 ? 0.0 : result;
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
        throw ConversionError(QStringLiteral("“%1”不是有效的数值").arg(t));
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

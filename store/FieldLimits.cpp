/*
 * Measures texts against column sizes: in characters for the limits, and in GB2312-style bytes for
 * the columns that count bytes.
 */
#include "store/FieldLimits.h"

#include <QList>

namespace FieldLimits {

QString CheckLength(const QString &text, int max, const QString &label)
{
    // Count characters, not UTF-16 units, so a rare character is one character.
    if (text.toUcs4().size() <= max)
        return QString();
    return QStringLiteral("%1不能超过%2个字符").arg(label).arg(max);
}

} // namespace FieldLimits

int GbByteLength(const QString &text)
{
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            ++bytes;
            continue;
        }
        bytes += 2;
        // A surrogate pair is one character, so its two units together count two bytes, not four.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return bytes;
}

QString TruncateToGbBytes(const QString &text, int bytes)
{
    int used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const int w = c.unicode() < 0x80 ? 1 : 2;
        // Stops before the character that would overflow. For a pair the high surrogate carries
        // the width and the cut falls before it, so "a中b" in 3 bytes gives "a中".
        if (used + w > bytes)
            return text.left(i);
        used += w;
        if (pair)
            ++i;
    }
    return text;
}

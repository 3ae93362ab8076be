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

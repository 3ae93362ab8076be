#include "store/CodeKey.h"

#include <algorithm>

namespace {

char16_t fold(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// A UTF-16 unit's place in character order, which is the order of the database's UTF-8 bytes:
// the surrogates of the characters beyond the basic plane come after every unit of it.
int rank(char16_t c)
{
    if (c < 0xD800)
        return c;
    return c >= 0xE000 ? c - 0x800 : c + 0x2000;
}

} // namespace

QString CodeKey(const QString &code)
{
    const QChar *const begin = code.constData();
    const qsizetype n = code.size();
    qsizetype i = 0;
    while (i < n && fold(begin[i].unicode()) == begin[i].unicode())
        ++i;
    // Codes are digits as a rule: those go back as they are, without a copy.
    if (i == n)
        return code;
    QString key = code;
    for (QChar *c = key.data() + i, *const end = key.data() + n; c != end; ++c)
        *c = QChar(fold(c->unicode()));
    return key;
}

bool SameCode(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    const QChar *x = a.constData(), *y = b.constData();
    for (qsizetype i = 0; i < a.size(); ++i)
        if (fold(x[i].unicode()) != fold(y[i].unicode()))
            return false;
    return true;
}

int CompareCodes(const QString &a, const QString &b)
{
    const QChar *x = a.constData(), *y = b.constData();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        if (const int d = rank(fold(x[i].unicode())) - rank(fold(y[i].unicode())); d != 0)
            return d;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

QString NameKey(const QString &name)
{
    return name.toCaseFolded();
}

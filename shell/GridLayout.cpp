#include "shell/GridLayout.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QUrl>

namespace {
QString g_scope;

// One level of the settings tree: no "/" or "\" of a name may open another.
QString part(const QString &name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name.isEmpty() ? QStringLiteral("-") : name));
}

QSettings settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("jjgz"), QStringLiteral("jjgz"));
}
} // namespace

QList<int> GridLayout::arrange(const QStringList &fields) const
{
    QList<int> result;
    for (int c = 0; c < fields.size(); ++c)
        result << c;
    // The known columns in the order the layout gives them (each field once).
    QList<int> known;
    for (const QString &field : order) {
        const int c = fields.indexOf(field);
        if (c >= 0 && !known.contains(c) && fields.count(field) == 1)
            known << c;
    }
    // Their default places, filled with them in that order.
    QList<int> places;
    for (int c = 0; c < fields.size(); ++c)
        if (known.contains(c))
            places << c;
    for (int i = 0; i < places.size(); ++i)
        result[places[i]] = known[i];
    return result;
}

namespace GridLayouts {

void setScope(const QString &database, const QString &operatorName)
{
    if (database.isEmpty() || operatorName.isEmpty()) {
        g_scope.clear();
        return;
    }
    // The database by a digest of where it is (a path or a server's address says more than a
    // settings file needs to); operators by name, in one letter case as the program compares them.
    const QByteArray digest = QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    g_scope = QStringLiteral("grids/") + QString::fromLatin1(digest) + QLatin1Char('/') + part(operatorName.toLower());
}

bool hasScope()
{
    return !g_scope.isEmpty();
}

QString key(const QString &window, const QString &grid)
{
    if (g_scope.isEmpty())
        return QString();
    return g_scope + QLatin1Char('/') + part(window) + QLatin1Char('/') + part(grid);
}

GridLayout load(const QString &key)
{
    GridLayout layout;
    if (key.isEmpty())
        return layout;
    QSettings s = settings();
    s.beginGroup(key);
    layout.order = s.value(QStringLiteral("order")).toStringList();
    const QStringList widths = s.value(QStringLiteral("widths")).toStringList();
    for (const QString &entry : widths) {
        const int at = entry.lastIndexOf(QLatin1Char('='));
        bool ok = false;
        const int w = at > 0 ? entry.mid(at + 1).toInt(&ok) : 0;
        if (ok && w > 0 && w < 10000)
            layout.widths.insert(entry.left(at), w);
    }
    for (const QString &field : s.value(QStringLiteral("shown")).toStringList())
        layout.shown.insert(field, true);
    for (const QString &field : s.value(QStringLiteral("hidden")).toStringList())
        layout.shown.insert(field, false);
    return layout;
}

void save(const QString &key, const GridLayout &layout)
{
    if (key.isEmpty())
        return;
    QSettings s = settings();
    s.remove(key);
    if (layout.isEmpty())
        return;
    s.beginGroup(key);
    if (!layout.order.isEmpty())
        s.setValue(QStringLiteral("order"), layout.order);
    QStringList widths, shown, hidden;
    for (auto it = layout.widths.cbegin(); it != layout.widths.cend(); ++it)
        widths << it.key() + QLatin1Char('=') + QString::number(it.value());
    for (auto it = layout.shown.cbegin(); it != layout.shown.cend(); ++it)
        (it.value() ? shown : hidden) << it.key();
    widths.sort();
    shown.sort();
    hidden.sort();
    if (!widths.isEmpty())
        s.setValue(QStringLiteral("widths"), widths);
    if (!shown.isEmpty())
        s.setValue(QStringLiteral("shown"), shown);
    if (!hidden.isEmpty())
        s.setValue(QStringLiteral("hidden"), hidden);
}

void remove(const QString &key)
{
    if (!key.isEmpty())
        settings().remove(key);
}

} // namespace GridLayouts

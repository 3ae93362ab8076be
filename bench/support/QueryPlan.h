#pragma once

#include "store/Sql.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Bench {

// SQLite's plan for a statement, its steps joined by "; ": printed beside the times so that a
// slow job shows whether it scans.
inline QString queryPlan(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds)
{
    SqlQuery q(db, QStringLiteral("explain query plan ") + sql);
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    QStringList steps;
    while (q.next())
        steps << q.value(3).toString();
    return steps.join(QStringLiteral("; "));
}

} // namespace Bench

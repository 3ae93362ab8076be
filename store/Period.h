#pragma once

#include "store/WageMonth.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

class SqlQuery;

// A span of whole days, first to last inclusive, as a report, the wage sheet or the import asks
// for it. In SQL it is half-open on dates without a time of day:
//     dt >= '2015-01-01' and dt < '2015-02-01'
// which takes a record stored with or without its time ("2015-01-31", "2015-01-31 23:59:59")
// alike and uses the index on dt. Every query over a period of piece-work goes through here,
// so a record counts in the register, the summary, the statement and the sheet or in none.
struct Period {
    QDate first;
    QDate last;

    static Period days(const QDate &first, const QDate &last);
    static Period month(const WageMonth &month);

    bool isValid() const { return first.isValid() && last.isValid() && first <= last; }
    bool contains(const QDate &day) const { return day >= first && day <= last; }

    // The bounds as bound: the first day, and the day after the last.
    QString fromText() const;
    QString toText() const;

    // "<column> >= :<prefix>from and <column> < :<prefix>to"; the column is a name the
    // program made (CheckedIdentifier), or alias.name.
    static QString condition(const QString &column = QStringLiteral("dt"), const QString &prefix = QStringLiteral("p"));
    void bind(SqlQuery &query, const QString &prefix = QStringLiteral("p")) const;
    void bindInto(QVariantMap *binds, const QString &prefix = QStringLiteral("p")) const;
};

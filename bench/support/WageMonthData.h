#pragma once

#include "store/MyFun.h"
#include "store/RowWriter.h"
#include "store/Schema.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "wages/Formulas.h"
#include "wages/WageItems.h"
#include "wages/WageSheet.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>

// The factory the wage benchmarks calculate a month of: 50 departments, the workers (one in
// twenty more who have left), a year of piece-work spread over every day and every worker, and
// June's wage month with 40 items: f1..f20 typed, f21..f40 calculated, half of those reading JJe
// or JSl, some under a condition.
namespace Bench {

constexpr int kYear = 2015, kMonth = 6, kItems = 40, kTyped = 20;

// A new database with the departments, the workers and the piece-work.
inline void makeFactory(const QSqlDatabase &db, int workers, int pieceRows)
{
    Schema::createDelivered(db, QStringLiteral("bench"));
    Transaction t(db);
    RowWriter d(db, "insert into depart(bmcode,bmname) values(?,?)");
    for (int i = 0; i < 50; ++i) {
        d.bindText(0, QString::asprintf("%03d", i + 1));
        d.bindText(1, QStringLiteral("车间%1").arg(i + 1));
        d.exec();
    }
    RowWriter w(db, "insert into worker(wkcode,wkname,bmcode,sex,state) values(?,?,?,?,?)");
    for (int i = 0; i < workers + workers / 20; ++i) {
        w.bindText(0, QString::asprintf("%05d", i + 1));
        w.bindText(1, QStringLiteral("员工%1").arg(i + 1));
        w.bindText(2, QString::asprintf("%03d", i % 50 + 1));
        w.bindText(3, i % 3 ? QStringLiteral("男") : QStringLiteral("女"));
        w.bindInt(4, i < workers ? 0 : 1);
        w.exec();
    }
    RowWriter r(db, "insert into jjdata(pid,dt,gzcode,gxcode,wkcode,price,sl,je,opername) values(?,?,?,?,?,?,?,?,'管理员')");
    const QDate first(kYear, 1, 1);
    for (int i = 0; i < pieceRows; ++i) {
        const double price = 0.1 + (i % 97) * 0.01725, sl = 1 + i % 50;
        r.bindInt(0, i + 1);
        r.bindText(1, first.addDays(i % 365).toString("yyyy-MM-dd") + " 00:00:00");
        r.bindText(2, QString::asprintf("%04d", i % 40));
        r.bindText(3, QString::asprintf("%02d", i % 30));
        r.bindText(4, QString::asprintf("%05d", (i * 7919) % workers + 1));
        r.bindDouble(5, price);
        r.bindDouble(6, sl);
        r.bindDouble(7, RoundMoney(price * sl));
        r.exec();
    }
    t.commit();
}

// The items and their formulas, then the month prepared for every worker with random typed
// values. withTax makes f40 the month's income tax (f21 the pay, f1 and f2 what is deducted)
// instead of one more piece-work formula.
inline void makeWageMonth(const QSqlDatabase &db, bool withTax)
{
    for (int k = 1; k <= kItems; ++k)
        WageItems::add(db, WageItem{0, QString(), QStringLiteral("项目%1").arg(k), 0, "0"});
    if (withTax)
        Formulas::add(db, FormulaRow{0, QStringLiteral("f%1").arg(kItems), {},
                                     QStringLiteral("MAX(0, TAX(YTD(f21)+f21 - 5000*YTDN - YTD(f1)-f1 - YTD(f2)-f2) - "
                                                    "YTD(f%1))")
                                         .arg(kItems),
                                     {}, {}, {}});
    for (int k = kTyped + 1; k <= (withTax ? kItems - 1 : kItems); ++k) {
        const int j = k - kTyped;
        QString gs, con;
        if (j % 2 == 0)
            gs = j % 4 == 0 ? QStringLiteral("JJe*0.%1+f%2").arg(j).arg(j) : QStringLiteral("JSl*0.05+f%1*1.1").arg(j);
        else
            gs = QStringLiteral("(f%1+f%2)*1.05-f%3/2").arg(j).arg(j + 1).arg(k - 1);
        if (j % 3 == 0)
            con = j % 2 ? QStringLiteral("f%1>500 AND f%2<>0").arg(j).arg(j + 1) : QStringLiteral("JSl>=100");
        Formulas::add(db, FormulaRow{0, QStringLiteral("f%1").arg(k), {}, gs, {}, con, {}});
    }
    WageSheet::PrepareWageMonth(db, {kYear, kMonth});
    QStringList typed;
    for (int k = 1; k <= kTyped; ++k)
        typed << QStringLiteral("f%1=round(abs(random())/1e15,2)").arg(k);
    SqlQuery::run(db, QStringLiteral("update gzdata set %1").arg(typed.join(',')));
}

} // namespace Bench

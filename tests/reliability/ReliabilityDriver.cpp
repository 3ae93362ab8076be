// The test driver of the crash and fault tests: the writes of the wage item and piece-work
// windows, run through the same core services and the same database opening as the program,
// in a process of their own that a test can kill or starve of disk space.
//
//   reliability-driver items DIR [STEPS]        the item loop of DriverSteps, "step N" after each
//   reliability-driver piecework DIR [COUNT]    piece-work saves, "saved PID" after each
//   reliability-driver item-add DIR NAME [WIDTH]  one item (a text item when WIDTH is given)
//   reliability-driver item-remove DIR FNAME      one item removed
//   reliability-driver piece-save DIR             one piece-work record
//
// Like jjgz-cli: exit code 0 done, 1 failed with "ERROR: " + the reason on standard error,
// 2 wrong arguments. Without STEPS or COUNT a loop runs until it is killed.

#include "app/MainDM.h"
#include "masterdata/ProcessCatalogue.h"
#include "piecework/PieceworkRecords.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/Sql.h"
#include "tests/reliability/DriverSteps.h"
#include "wages/Formulas.h"
#include "wages/WageItems.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

int fail(const QString &reason)
{
    std::fputs((QStringLiteral("ERROR: ") + reason + QLatin1Char('\n')).toUtf8().constData(), stderr);
    return 1;
}

int xhOf(const QSqlDatabase &db, const QString &xmname)
{
    SqlQuery q(db, QStringLiteral("select xh from gzxm where xmname = :n"));
    q.bind(QStringLiteral(":n"), xmname);
    return q.scalar().toInt();
}

void itemStep(const QSqlDatabase &db, int step)
{
    using namespace DriverSteps;
    WageItem item;
    switch (step % ItemCycle) {
    case 1:
        item.xmname = ItemA;
        WageItems::add(db, item);
        break;
    case 2: {
        FormulaRow formula;
        formula.fname = QStringLiteral("f%1").arg(xhOf(db, ItemA));
        formula.gs = QStringLiteral("f1*2");
        Formulas::add(db, formula);
        break;
    }
    case 3:
        item.xmname = ItemB;
        item.ftype = 1;
        item.fsize = QStringLiteral("10");
        WageItems::add(db, item);
        break;
    case 4:
        WageItems::remove(db, WageItems::find(db, xhOf(db, ItemA)));
        break;
    default:
        WageItems::remove(db, WageItems::find(db, xhOf(db, ItemB)));
        break;
    }
}

PieceworkRow pieceRow(const QSqlDatabase &db, int n)
{
    static const int workers = SqlQuery(db, QStringLiteral("select count(*) from worker")).scalar().toInt();
    const DriverSteps::Piece p = DriverSteps::pieceNumber(n);
    PieceworkRow row;
    row.dt = p.dt;
    row.gzcode = QStringLiteral("0001");
    row.gxcode = p.gxcode;
    row.wkcode = QStringLiteral("%1").arg((n - 1) % qMax(workers, 1) + 1, 4, 10, QLatin1Char('0'));
    row.price = p.price;
    row.sl = p.sl;
    row.je = PieceworkRecords::amount(row.price, row.sl);
    return row;
}

int usage()
{
    std::fputs("usage: reliability-driver items|piecework|item-add|item-remove|piece-save DIR [...]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString command = args[0];
    TdmMain dm;
    if (!dm.ConnectDatabaseFile(AppPaths::databaseFileIn(args[1])))
        return fail(dm.lastConnectError());
    const QSqlDatabase db = dm.conZt();
    const int limit = args.size() > 2 ? args[2].toInt() : 0;
    try {
        if (command == QLatin1String("items")) {
            for (int step = 1; limit == 0 || step <= limit; ++step) {
                itemStep(db, step);
                say(QStringLiteral("step %1").arg(step));
            }
        } else if (command == QLatin1String("piecework")) {
            for (int n = 1; limit == 0 || n <= limit; ++n) {
                const PieceworkRow saved = PieceworkRecords::save(db, EditMode::Add, pieceRow(db, n), QStringLiteral("admin"));
                say(QStringLiteral("saved %1").arg(saved.pid));
            }
        } else if (command == QLatin1String("item-add") && args.size() >= 3) {
            WageItem item;
            item.xmname = args[2];
            if (args.size() > 3) {
                item.ftype = 1;
                item.fsize = args[3];
            }
            say(WageItems::add(db, item).fname);
        } else if (command == QLatin1String("item-remove") && args.size() == 3) {
            SqlQuery q(db, QStringLiteral("select xh from gzxm where fname = :f"));
            q.bind(QStringLiteral(":f"), args[2]);
            const QVariant xh = q.scalar();
            if (xh.isNull())
                return fail(QStringLiteral("没有工资项目 %1").arg(args[2]));
            WageItems::remove(db, WageItems::find(db, xh.toInt()));
        } else if (command == QLatin1String("piece-save")) {
            say(QString::number(PieceworkRecords::save(db, EditMode::Add, pieceRow(db, 1), QStringLiteral("admin")).pid));
        } else {
            return usage();
        }
    } catch (const AppError &e) {
        // As the windows say it.
        return fail((command == QLatin1String("item-remove") ? QStringLiteral("删除失败(%1)")
                                                             : QStringLiteral("保存失败(%1)"))
                        .arg(e.message()));
    }
    return 0;
}

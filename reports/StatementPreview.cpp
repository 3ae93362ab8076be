#include "reports/StatementPreview.h"

#include "reports/WorkerStatement.h"
#include "shell/GridPrint.h"
#include "shell/GridPrintRenderer.h"
#include "shell/Msg.h"
#include "store/MonthVersion.h"
#include "store/Session.h"
#include "store/SystemParams.h"

void PreviewWorkerStatement(QWidget *parent, Session &session, const QString &wkcode, const WageMonth &month)
{
    const QSqlDatabase db = session.database();
    // Asked when the statement is made, of whoever is signed in now, whichever window asked.
    const auto parts = session.hasPermission(PrintWagesPermission) ? WorkerStatement::Parts::WithWages
                                                                   : WorkerStatement::Parts::PieceworkOnly;
    const WorkerStatement statement = WorkerStatement::load(db, month, wkcode, parts);
    // The wage part is what the month's calculation saved: a month whose piece-work changed since
    // (or that was never calculated) shows pay the piece-work above it does not add up to.
    if (statement.hasWages) {
        if (const MonthVersion::Freshness f = MonthVersion::freshness(db, month);
            f != MonthVersion::Freshness::Current &&
            !Msg::ask(MonthVersion::staleQuestion(month, f, QStringLiteral("打印对账单")), Msg::Default::No))
            return;
    }
    PrintTablesPreview(parent, {statement.printTable(SystemParams::companyName(db))}, QStringLiteral("员工对账单"));
}

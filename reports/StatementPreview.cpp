#include "reports/StatementPreview.h"

#include "reports/WorkerStatement.h"
#include "shell/GridPrint.h"
#include "shell/GridPrintRenderer.h"
#include "store/Session.h"
#include "store/SystemParams.h"

void PreviewWorkerStatement(QWidget *parent, Session &session, const QString &wkcode, int year, int month)
{
    const QSqlDatabase db = session.database();
    // Asked when the statement is made, of whoever is signed in now, whichever window asked.
    const auto parts = session.hasPermission(PrintWagesPermission) ? WorkerStatement::Parts::WithWages
                                                                   : WorkerStatement::Parts::PieceworkOnly;
    const WorkerStatement statement = WorkerStatement::load(db, year, month, wkcode, parts);
    PrintTablesPreview(parent, {statement.printTable(SystemParams::companyName(db))}, QStringLiteral("员工对账单"));
}

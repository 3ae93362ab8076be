#include "store/SystemParams.h"

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/DBFun.h"
#include "store/MyFun.h"
#include "store/Transaction.h"

namespace SystemParams {

QString companyName(const QSqlDatabase &db)
{
    return ReadParam(db, ParamId::CompanyName);
}

void setCompanyName(const QSqlDatabase &db, const QString &name)
{
    WriteParam(db, ParamId::CompanyName, name);
}

void setCompanyName(const QSqlDatabase &db, const QString &name, const QString &read)
{
    Transaction t(db);
    if (companyName(db) != read)
        throw StaleDataError::record();
    setCompanyName(db, name);
    const QString changed = AuditLog::change(QStringLiteral("使用单位"), read, name);
    if (!changed.isEmpty())
        AuditLog::append(db, {AuditKind::ParamsChanged, QStringLiteral("参数"), changed});
    t.commit();
}

bool autoWorkerCode(const QSqlDatabase &db)
{
    return ReadParam(db, ParamId::AutoWorkerCode) == QLatin1String("1");
}

int codeWidth(const QSqlDatabase &db, ParamId width)
{
    return int(StrToIntOrZero(ReadParam(db, width)));
}

} // namespace SystemParams

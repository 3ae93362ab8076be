/*
 * Reads and writes system parameters through ReadParam and WriteParam. The checked setters take
 * the value the caller read. Inside one transaction they throw StaleDataError when the stored
 * value differs from that value. Otherwise they write the new value and append an audit entry only
 * when AuditLog::change gives text, then commit. The pay-slip password rule is stored as a short
 * key text.
 */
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

// If a concurrent edit changed the company name since the caller read it, the write is refused
// rather than overwriting that edit.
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
    // Only the exact text "1" turns the option on; any other text, empty included, means off.
    return ReadParam(db, ParamId::AutoWorkerCode) == QLatin1String("1");
}

int codeWidth(const QSqlDatabase &db, ParamId width)
{
    return int(StrToIntOrZero(ReadParam(db, width)));
}

QList<PaySlipPassword> paySlipPasswords()
{
    return {PaySlipPassword::IdTail, PaySlipPassword::WorkerCode, PaySlipPassword::None};
}

// IdTail breaks out to the fallback, so "sfid" is also what any value outside the three cases
// gets.
QString paySlipPasswordKey(PaySlipPassword rule)
{
    switch (rule) {
    case PaySlipPassword::IdTail:
        break;
    case PaySlipPassword::WorkerCode:
        return QStringLiteral("wkcode");
    case PaySlipPassword::None:
        return QStringLiteral("none");
    }
    return QStringLiteral("sfid");
}

// Matching trims the key and ignores case: " WKCODE " gives WorkerCode. On false, *rule is left as
// it was.
bool paySlipPasswordOfKey(const QString &key, PaySlipPassword *rule)
{
    for (PaySlipPassword r : paySlipPasswords())
        if (paySlipPasswordKey(r).compare(key.trimmed(), Qt::CaseInsensitive) == 0) {
            *rule = r;
            return true;
        }
    return false;
}

QString paySlipPasswordText(PaySlipPassword rule)
{
    switch (rule) {
    case PaySlipPassword::IdTail:
        break;
    case PaySlipPassword::WorkerCode:
        return QStringLiteral("员工代码");
    case PaySlipPassword::None:
        return QStringLiteral("不加密码");
    }
    return QStringLiteral("身份证号后六位");
}

// The preset IdTail stays when the stored key is empty or matches no rule.
PaySlipPassword paySlipPassword(const QSqlDatabase &db)
{
    PaySlipPassword rule = PaySlipPassword::IdTail;
    paySlipPasswordOfKey(ReadParam(db, ParamId::PaySlipPassword), &rule);
    return rule;
}

// The comparison is by rule, not by stored text, so "WKCODE" equals a read WorkerCode. The write
// then stores the lower-case key.
void setPaySlipPassword(const QSqlDatabase &db, PaySlipPassword rule, PaySlipPassword read)
{
    Transaction t(db);
    if (paySlipPassword(db) != read)
        throw StaleDataError::record();
    WriteParam(db, ParamId::PaySlipPassword, paySlipPasswordKey(rule));
    const QString changed =
        AuditLog::change(QStringLiteral("工资条文件密码"), paySlipPasswordText(read), paySlipPasswordText(rule));
    if (!changed.isEmpty())
        AuditLog::append(db, {AuditKind::ParamsChanged, QStringLiteral("参数"), changed});
    t.commit();
}

} // namespace SystemParams

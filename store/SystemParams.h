#pragma once

#include <QSqlDatabase>
#include <QList>
#include <QString>

// The rows of the params table, by what they mean. Every reader and writer of a parameter
// names it here; no bare ids elsewhere.
enum class ParamId : int {
    SpecCodeWidth = 1,    // product spec codes, also common-process codes
    ProcessCodeWidth = 2, // process codes of a spec's catalogue
    DepartCodeWidth = 5,
    WorkerCodeWidth = 6,
    AutoWorkerCode = 7, // "1": new worker codes are proposed
    CompanyName = 8,    // 使用单位, in the status bar and printed headers
    BankFileItem = 20,  // the wage item (fname) the last bank transfer file paid
    PaySlipPassword = 21, // what opens a worker's pay slip file: "sfid", "wkcode" or "none"
    MinimumWageItem = 22, // the wage item (fname) the last minimum wage check compared
    TaxFileLayout = 23,   // the layout (taxlayout.name) the last tax declaration file was written in
    TaxFileMapping = 24,  // the mapping (taxmap.name) of wage items onto its columns used last
};

// The password of the pay slip file each worker gets: the last six characters of the
// identity number (the common practice, and the default), the worker code, or none.
enum class PaySlipPassword { IdTail, WorkerCode, None };

// Typed readers and writers of the parameters. Values are stored as text; a missing row reads
// as empty text and a write to a missing row changes nothing.
namespace SystemParams {

QString companyName(const QSqlDatabase &db);
void setCompanyName(const QSqlDatabase &db, const QString &name);
// The same from a dialog that showed the name read: refused (StaleDataError::record(), nothing
// written) when someone else has changed it since.
void setCompanyName(const QSqlDatabase &db, const QString &name, const QString &read);

// True when new worker codes are proposed automatically.
bool autoWorkerCode(const QSqlDatabase &db);

// A code width: empty counts as 0 (no padding); text that is not a whole number throws
// ConversionError.
int codeWidth(const QSqlDatabase &db, ParamId width);

// The pay slip password rule; an empty or unknown value reads as the identity number's tail,
// never as no password.
PaySlipPassword paySlipPassword(const QSqlDatabase &db);
// From a dialog that showed the rule read: refused (StaleDataError::record(), nothing written)
// when someone else has changed it since; the change is recorded in the operation log.
void setPaySlipPassword(const QSqlDatabase &db, PaySlipPassword rule, PaySlipPassword read);
// "sfid", "wkcode", "none": as stored and as jjgz-cli takes them.
QString paySlipPasswordKey(PaySlipPassword rule);
// The rule of a key; false when the key is none of them.
bool paySlipPasswordOfKey(const QString &key, PaySlipPassword *rule);
// "身份证号后六位", "员工代码", "不加密码"
QString paySlipPasswordText(PaySlipPassword rule);
QList<PaySlipPassword> paySlipPasswords();

} // namespace SystemParams

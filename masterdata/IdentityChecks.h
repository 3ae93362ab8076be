#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Checks of the numbers a worker is paid by: the 18-character identity number (身份证号) and
// the bank account (银行帐号). Pure rules over text, used by the worker dialog, the bank
// transfer file and "jjgz-cli workers --check".
namespace IdentityChecks {

// The kinds of identity document (证件类型) the tax authority's withholding client takes, in
// the order it lists them. A worker without one holds a 居民身份证.
QStringList idTypes();
inline const QString ResidentIdCard = QStringLiteral("居民身份证");
// The worker's kind as the files name it: ResidentIdCard for an empty one.
QString idTypeOf(const QString &stored);
// The problem with a worker's document number for the tax files, or empty text: none given
// ("没有证件号码"), a 居民身份证 number failing its check (idNumberProblem), a kind the client
// does not take ("证件类型“X”不是扣缴端认可的类型").
QString documentProblem(const QString &idType, const QString &number, const QDate &today);

// What an identity number says about its holder.
struct IdInfo {
    QDate birth;
    QString sex; // "男" (17th digit odd) or "女"
};

// The problem with an identity number, or empty text when it is sound (an empty number is not
// checked): "身份证号应为18位", "身份证号前17位应为数字", "身份证号中的出生日期不正确",
// "身份证号校验位不正确" (ISO 7064 MOD 11-2; a final x counts as X). info, when given, is filled
// for a sound number.
QString idNumberProblem(const QString &sfid, const QDate &today, IdInfo *info = nullptr);

// The check character of the first 17 digits: '0'-'9' or 'X'.
QChar idCheckChar(const QString &first17);

// "性别为男，与身份证号（女）不符", or empty text when the sex agrees, is empty, or the number is
// not sound.
QString sexProblem(const QString &sex, const QString &sfid, const QDate &today);

// Both of the above for one worker, the number's problem first: what the worker dialog asks
// about and the worker check lists.
QStringList identityProblems(const QString &sex, const QString &sfid, const QDate &today);

// A bank account's problems: error refuses it, warning only says.
struct AccountCheck {
    QString error;   // "没有银行帐号", "银行帐号应为12至19位数字"
    QString warning; // "银行卡号校验位不正确" (a 16-19 digit card number failing the Luhn check)
};
// Blanks inside the account are left out (an account is often typed in groups of four).
QString normalAccount(const QString &account);
AccountCheck checkAccount(const QString &account);
bool luhnValid(const QString &digits);

// A worker whose identity number or bank account fails its check.
struct WorkerProblem {
    QString wkcode;
    QString wkname;
    QString problem; // the problems, joined by "；"
};
// Every worker (in code order) whose identity number is not sound, whose sex disagrees with it
// (for workers with a 居民身份证), or whose bank account (when one is given) fails its check or
// its card number check.
QList<WorkerProblem> workerProblems(const QSqlDatabase &db, const QDate &today);

} // namespace IdentityChecks

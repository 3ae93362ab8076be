/*
 * Validates the identity and bank numbers a worker is paid by and turns each failure into a
 * Chinese message, where empty text means no problem. documentProblem and identityProblems both
 * rest on idNumberProblem, which parses the birth date and the check character and can fill an
 * IdInfo. sexProblem reuses that IdInfo and says nothing when the number itself fails, so
 * identityProblems never reports one fault twice. checkAccount strips blanks through normalAccount
 * before its length and Luhn tests. workerProblems runs these over the worker table and keeps only
 * workers with at least one message.
 */
#include "masterdata/IdentityChecks.h"

#include "store/Sql.h"

namespace IdentityChecks {

namespace {

// Empty text counts as not all digits, so luhnValid and checkAccount reject it instead of letting
// it pass.
bool allDigits(QStringView text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !text.isEmpty();
}

} // namespace

QStringList idTypes()
{
    return {ResidentIdCard,
            QStringLiteral("中国护照"),
            QStringLiteral("港澳居民来往内地通行证"),
            QStringLiteral("港澳居民居住证"),
            QStringLiteral("台湾居民来往大陆通行证"),
            QStringLiteral("台湾居民居住证"),
            QStringLiteral("外国护照"),
            QStringLiteral("外国人永久居留身份证"),
            QStringLiteral("外国人工作许可证（A类）"),
            QStringLiteral("外国人工作许可证（B类）"),
            QStringLiteral("外国人工作许可证（C类）"),
            QStringLiteral("其他个人证件")};
}

QString idTypeOf(const QString &stored)
{
    const QString t = stored.trimmed();
    // Blank or whitespace-only text, e.g. "  ", is read as ResidentIdCard, so a row with no kind
    // is checked as an identity card.
    return t.isEmpty() ? ResidentIdCard : t;
}

QString documentProblem(const QString &idType, const QString &number, const QDate &today)
{
    // The tests run in this order: an unknown kind first, then a blank number, and only then the
    // identity-card rules. Any other accepted kind with a number passes unchecked. The number is
    // non-blank by this point, so idNumberProblem's pass for empty input never applies here.
    const QString type = idTypeOf(idType);
    if (!idTypes().contains(type))
        return QStringLiteral("证件类型“%1”不是扣缴端认可的类型").arg(type);
    if (number.trimmed().isEmpty())
        return QStringLiteral("没有证件号码");
    return type == ResidentIdCard ? idNumberProblem(number, today) : QString();
}

QChar idCheckChar(const QString &first17)
{
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char codes[] = "10X98765432";
    int sum = 0;
    // Each of the first 17 digits is multiplied by its weight and summed, and the remainder mod 11
    // indexes codes: a remainder of 2 picks 'X'. The size guard stops a shorter text from being
    // read past its end; such text just sums fewer digits.
    for (int i = 0; i < 17 && i < first17.size(); ++i)
        sum += (first17[i].unicode() - '0') * weights[i];
    return QLatin1Char(codes[sum % 11]);
}

QString idNumberProblem(const QString &sfid, const QDate &today, IdInfo *info)
{
    // Upper-casing lets a final lowercase x match the 'X' that idCheckChar returns. A blank number
    // is no problem here; callers that require one test for it themselves.
    const QString id = sfid.trimmed().toUpper();
    if (id.isEmpty())
        return QString();
    if (id.size() != 18)
        return QStringLiteral("身份证号应为18位");
    if (!allDigits(QStringView(id).left(17)))
        return QStringLiteral("身份证号前17位应为数字");
    // The 7th to 14th characters are the birth date as yyyyMMdd, so an impossible date such as
    // 19990230 fails to parse. A null today skips only the future-date test.
    const QDate birth = QDate::fromString(id.mid(6, 8), QStringLiteral("yyyyMMdd"));
    if (!birth.isValid() || birth.year() < 1900 || (today.isValid() && birth > today))
        return QStringLiteral("身份证号中的出生日期不正确");
    if (idCheckChar(id.left(17)) != id[17])
        return QStringLiteral("身份证号校验位不正确");
    if (info) {
        info->birth = birth;
        // The 17th character (index 16) decides the sex: odd gives 男, even 女. info is written only
        // after every check has passed.
        info->sex = (id[16].unicode() - '0') % 2 == 1 ? QStringLiteral("男") : QStringLiteral("女");
    }
    return QString();
}

QString sexProblem(const QString &sex, const QString &sfid, const QDate &today)
{
    IdInfo info;
    // Returning empty for a faulty number stops identityProblems from adding a second message for
    // the same fault.
    if (sex.trimmed().isEmpty() || sfid.trimmed().isEmpty() || !idNumberProblem(sfid, today, &info).isEmpty())
        return QString();
    // The comparison is exact after trimming, so any text other than the derived 男 or 女 is
    // reported as disagreeing.
    if (sex.trimmed() == info.sex)
        return QString();
    return QStringLiteral("性别为%1，与身份证号（%2）不符").arg(sex.trimmed(), info.sex);
}

QStringList identityProblems(const QString &sex, const QString &sfid, const QDate &today)
{
    QStringList problems;
    if (const QString p = idNumberProblem(sfid, today); !p.isEmpty())
        problems << p;
    if (const QString p = sexProblem(sex, sfid, today); !p.isEmpty())
        problems << p;
    return problems;
}

QString normalAccount(const QString &account)
{
    QString a = account;
    a.remove(QLatin1Char(' '));
    a.remove(QChar(0x3000)); // a full-width blank from a Chinese input method
    return a;
}

bool luhnValid(const QString &digits)
{
    if (!allDigits(digits))
        return false;
    int sum = 0;
    bool twice = false;
    // Walks from the rightmost digit and doubles every second one; a doubled digit above 9 has 9
    // taken off, so 7 becomes 14 and then 5. For "18": 8 plus 1 doubled gives 10, a multiple of
    // 10, so the number is valid.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int d = digits[i].unicode() - '0';
        if (twice) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

AccountCheck checkAccount(const QString &account)
{
    AccountCheck c;
    const QString a = normalAccount(account);
    // The branches exclude one another, so a result holds either an error or a warning, never
    // both. The Luhn test runs only for 16 to 19 digits, so a 12-digit account passes with no
    // warning.
    if (a.isEmpty())
        c.error = QStringLiteral("没有银行帐号");
    else if (!allDigits(a) || a.size() < 12 || a.size() > 19)
        c.error = QStringLiteral("银行帐号应为12至19位数字");
    else if (a.size() >= 16 && !luhnValid(a))
        c.warning = QStringLiteral("银行卡号校验位不正确");
    return c;
}

QList<WorkerProblem> workerProblems(const QSqlDatabase &db, const QDate &today)
{
    QList<WorkerProblem> found;
    SqlQuery q(db, QStringLiteral("select wkcode, wkname, sex, sfid, bankacc, zjlx from worker order by wkcode"));
    q.exec();
    // Columns are read by position: 0 wkcode, 1 wkname, 2 sex, 3 sfid, 4 bankacc, 5 zjlx.
    while (q.next()) {
        // Only an identity card's number has a check; other documents are taken as typed.
        QStringList problems = idTypeOf(q.value(5).toString()) == ResidentIdCard
                                   ? identityProblems(q.value(2).toString(), q.value(3).toString(), today)
                                   : QStringList();
        const QString account = q.value(4).toString();
        // An empty account is skipped here, so "没有银行帐号" never appears among these problems.
        if (!normalAccount(account).isEmpty()) {
            const AccountCheck c = checkAccount(account);
            if (!c.error.isEmpty())
                problems << c.error;
            if (!c.warning.isEmpty())
                problems << c.warning;
        }
        if (!problems.isEmpty())
            found.append({q.value(0).toString(), q.value(1).toString(), problems.join(QStringLiteral("；"))});
    }
    return found;
}

} // namespace IdentityChecks

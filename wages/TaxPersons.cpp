/*
 * Builds the roster of workers for the tax person file, checks each one, writes the chosen ones to
 * an .xls file and records them as written. list reads every worker joined with their taxperson
 * record. It derives sex and birth date from a resident identity card, sets error and warning
 * texts and marks who is proposed for the month. A second pass then refuses duplicate identity
 * numbers. refused, written and reasons filter and explain that list, and sheets turns it into
 * export tables by the layout's columns. write checks its input, exports the file and only then
 * records the written workers and the audit entry in one transaction.
 */
#include "wages/TaxPersons.h"

#include "masterdata/IdentityChecks.h"
#include "shell/ExcelExport.h"
#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/DbDate.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "wages/TaxFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace TaxPersons {

namespace {

QString personName(const Person &p)
{
    // Gives "[code]name" with no space between them, the prefix that reasons puts before each
    // refusal or warning.
    return QLatin1Char('[') + p.wkcode + QLatin1Char(']') + p.wkname;
}

QString dateText(const QDate &d)
{
    // Invalid dates (no hire date, no leave date, no birth taken from the number) become empty
    // text; valid ones use year-month-day with dashes.
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

} // namespace

QList<Person> list(const QSqlDatabase &db, const WageMonth &month, const QDate &today)
{
    // The month's first and last day. For February 2024, first is 2024-02-01, first.addMonths(1)
    // is 2024-03-01, and one day back gives 2024-02-29.
    const QDate first(month.year, month.month, 1);
    const QDate last = first.addMonths(1).addDays(-1);
    // Inclusive at both ends. An invalid date is never in the month, so a missing hire or leave
    // date never proposes a worker by itself.
    const auto inMonth = [&](const QDate &d) { return d.isValid() && d >= first && d <= last; };

    QList<Person> all;
    // The left join keeps workers never written: their p.dt is null, so p.written stays invalid.
    // write keeps one taxperson row per worker, so each worker appears once.
    SqlQuery q(db,
               QStringLiteral("select w.wkcode, w.wkname, w.zjlx, w.sfid, w.phone, w.indate, w.lzdate, w.state,"
                              " p.dt from worker w left join taxperson p on p.wkcode = w.wkcode order by w.wkcode"));
    q.exec();
    // Counts each type/number pair over the whole roster, so duplicates can only be judged after
    // the loop.
    QHash<QString, int> numbers;
    while (q.next()) {
        Person p;
        p.wkcode = q.value(0).toString();
        p.wkname = q.value(1).toString();
        p.idType = IdentityChecks::idTypeOf(q.value(2).toString());
        p.idNumber = TaxFile::documentNumber(p.idType, q.value(3).toString());
        p.phone = q.value(4).toString().trimmed();
        p.indate = DateFromDb(q.value(5));
        p.lzdate = DateFromDb(q.value(6));
        // A null state counts as not left; only the value 1 marks a leaver.
        p.left = !q.value(7).isNull() && q.value(7).toInt() == 1;
        p.written = DateTimeFromDb(q.value(8));

        // A missing name is checked first and hides any document problem; otherwise IdentityChecks
        // judges the document against today's date.
        if (p.wkname.trimmed().isEmpty()) {
            p.error = QStringLiteral("没有姓名");
        } else {
            p.error = IdentityChecks::documentProblem(p.idType, p.idNumber, today);
        }
        if (p.error.isEmpty()) {
            // Sex and birth are taken only from a resident identity card. Any other document type
            // becomes an error even when its number passed, because the file needs both fields.
            if (p.idType == IdentityChecks::ResidentIdCard) {
                IdentityChecks::IdInfo info;
                // Called here for the sex and birth it fills into info; its return value is not
                // used.
                IdentityChecks::idNumberProblem(p.idNumber, today, &info);
                p.sex = info.sex;
                p.birth = info.birth;
            } else {
                p.error =
                    QStringLiteral("证件类型为%1，性别和出生日期不能从证件号码得出，请在扣缴端中采集").arg(p.idType);
            }
        }
        if (p.left && !p.lzdate.isValid())
            p.warning = QStringLiteral("已离职，但员工名册中没有离职日期");
        // A leaver who left before the month needs no registering now.
        const bool leftBefore = p.left && p.lzdate.isValid() && p.lzdate < first;
        // Example for March 2024. A worker hired 2024-03-10 is proposed even if written before. A
        // leaver with lzdate 2024-03-31 is proposed so the leave date is reported. A never-written
        // leaver with lzdate 2024-01-15 is not proposed, because leftBefore holds. A leaver
        // without an lzdate is never leftBefore, so is proposed when never written.
        p.proposed = inMonth(p.indate) || (p.left && inMonth(p.lzdate)) || (!p.written.isValid() && !leftBefore);
        // Empty numbers are not counted, so workers without a number are never flagged as
        // duplicates of each other.
        if (!p.idNumber.isEmpty())
            numbers[p.idType + QLatin1Char('/') + p.idNumber] += 1;
        all << p;
    }
    // Only workers without an earlier error get the duplicate message. Every holder of a repeated
    // number ends up refused, each keeping the first reason found.
    for (Person &p : all)
        if (p.error.isEmpty() && numbers.value(p.idType + QLatin1Char('/') + p.idNumber) > 1)
            p.error = QStringLiteral("证件号码%1重复").arg(p.idNumber);
    return all;
}

QList<Person> written(const QList<Person> &chosen, bool skipBad)
{
    QList<Person> out;
    // With skipBad false every chosen worker is kept, refused or not; write checks refused()
    // first, so refused workers never reach the file that way.
    for (const Person &p : chosen)
        if (p.error.isEmpty() || !skipBad)
            out << p;
    return out;
}

int refused(const QList<Person> &chosen)
{
    int n = 0;
    for (const Person &p : chosen)
        n += !p.error.isEmpty();
    return n;
}

QStringList reasons(const QList<Person> &chosen)
{
    QStringList out;
    // An error shadows a warning: each worker yields at most one line, and the warning line is
    // marked as only a hint.
    for (const Person &p : chosen) {
        if (!p.error.isEmpty())
            out << QStringLiteral("%1：%2").arg(personName(p), p.error);
        else if (!p.warning.isEmpty())
            out << QStringLiteral("%1：%2（仅提示）").arg(personName(p), p.warning);
    }
    return out;
}

QList<ExportTable> sheets(const TaxLayout &layout, const QList<Person> &persons)
{
    ExportTable t;
    t.sheetName = layout.sheet;
    t.freezeTitleRow = true;
    for (const TaxColumn &c : layout.columns) {
        // The width grows with the title length. A 4-character title gives max(80, 76) = 80, and a
        // 10-character one gives 166. The identity number column gets at least 170.
        int width = std::max(80, int(c.title.size()) * 15 + 16);
        if (c.field == TaxField::IdNumber)
            width = std::max(width, 170);
        // Everything the person file holds is text: numbers and dates as the client reads them.
        t.columns << ExportColumn{c.title, width, ExcelTextFormat};
    }
    // Each row follows layout.columns in order, so its cell count matches the column count; a
    // field the switch does not know gets an empty cell.
    for (const Person &p : persons) {
        QVariantList row;
        for (const TaxColumn &c : layout.columns) {
            switch (c.field) {
            case TaxField::WorkerCode:
                row << p.wkcode;
                break;
            case TaxField::Name:
                row << p.wkname;
                break;
            case TaxField::IdType:
                row << p.idType;
                break;
            case TaxField::IdNumber:
                row << p.idNumber;
                break;
            case TaxField::Text:
                row << c.text;
                break;
            case TaxField::Sex:
                row << p.sex;
                break;
            case TaxField::Birth:
                row << dateText(p.birth);
                break;
            case TaxField::Phone:
                row << p.phone;
                break;
            case TaxField::HireDate:
                row << dateText(p.indate);
                break;
            case TaxField::LeaveDate:
                // A leave date is written only for a worker marked left; a roster date on a worker
                // not marked left stays out of the file.
                row << (p.left ? dateText(p.lzdate) : QString());
                break;
            default:
                row << QVariant();
                break;
            }
        }
        t.rows << row;
    }
    return {t, TaxFile::notesSheet(layout)};
}

QList<Person> write(const QSqlDatabase &db, const TaxLayout &layout, const QList<Person> &chosen,
                    const QString &fileName, bool skipBad, const QString &opername, const QDateTime &now)
{
    // Checks run in order: layout kind, an empty choice, refused workers without skipBad, then
    // nobody left to write. Each throws before any file or row is written.
    if (layout.kind != TaxLayout::Kind::Persons)
        throw AppError(QStringLiteral("“%1”不是人员信息采集文件的格式").arg(layout.name));
    if (chosen.isEmpty())
        throw AppError(QStringLiteral("请选择员工"));
    // Example: with three chosen and one refused, skipBad false throws with n = 1, while skipBad
    // true writes the other two.
    if (const int n = refused(chosen); n > 0 && !skipBad)
        throw AppError(QStringLiteral("有%1名员工有问题，没有生成文件").arg(n));
    const QList<Person> persons = written(chosen, skipBad);
    if (persons.isEmpty())
        throw AppError(QStringLiteral("没有可以写入文件的员工"));
    // The file is written before any database change, so a failure here throws before the
    // transaction opens and taxperson is untouched.
    WriteExcelFile(fileName, sheets(layout, persons), ExcelFormat::Xls);

    // Recorded once the file is there: a worker is never taken as registered when the file
    // that would register them was not written.
    Transaction t(db);
    QStringList codes;
    for (const Person &p : persons) {
        // Deleting before inserting keeps one row per worker, carrying the latest time and
        // operator.
        SqlQuery(db, QStringLiteral("delete from taxperson where wkcode=:c"))
            .bind(QStringLiteral(":c"), p.wkcode)
            .exec();
        SqlQuery(db, QStringLiteral("insert into taxperson(wkcode, dt, opername) values(:c, :dt, :op)"))
            .bind(QStringLiteral(":c"), p.wkcode)
            .bind(QStringLiteral(":dt"), DbDateTimeText(now))
            .bind(QStringLiteral(":op"), opername)
            .exec();
        codes << p.wkcode;
    }
    // The log entry names the absolute file path with native separators, followed by the count and
    // the codes joined by 、.
    AuditLog::append(db,
                     {AuditKind::TaxPersonsWritten, QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()),
                      QStringLiteral("%1人：%2").arg(persons.size()).arg(codes.join(QStringLiteral("、")))});
    // The records and the log entry are committed together.
    t.commit();
    return persons;
}

} // namespace TaxPersons

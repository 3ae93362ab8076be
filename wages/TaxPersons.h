#pragma once

#include "store/DBFun.h"
#include "store/TaxLayout.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct ExportTable;

// The person file (人员信息采集.xls): the withholding client needs every worker registered
// before the first declaration. Written for the workers the clerk chooses, in the person layout
// (TaxLayouts::Persons); sex and birth date come from the identity number, 国籍 and
// 任职受雇从业类型 are fixed texts, a leaver's 离职日期 comes from the roster. The program
// remembers who has been written (table taxperson), so that the next month proposes only the
// new ones:
//
//   QList<TaxPersons::Person> all = TaxPersons::list(db, month, today);   // proposed ones marked
//   TaxPersons::write(db, layout, chosen, "人员信息采集.xls", skipBad, "admin", now);
namespace TaxPersons {

struct Person {
    QString wkcode;
    QString wkname;
    QString idType;   // as the file names it
    QString idNumber; // blanks left out, a final x written X
    QString sex;      // from the identity number
    QDate birth;      // from the identity number
    QString phone;
    QDate indate;
    QDate lzdate;
    bool left = false; // marked as left on the roster
    QDateTime written; // when the person file last held the worker; invalid: never
    bool proposed = false;
    QString error; // why the worker cannot be written
    QString warning;
};

// Every worker on the roster in code order, checked. Proposed for the month: those hired in it,
// those who left in it (the client needs the leave date), and those never written before who
// have not left before the month.
QList<Person> list(const QSqlDatabase &db, const WageMonth &month, const QDate &today);

// The chosen workers that go into the file: all, or without the refused ones (skipBad).
QList<Person> written(const QList<Person> &chosen, bool skipBad);
int refused(const QList<Person> &chosen);
// "[0001]张三：没有证件号码", one per refused or warned worker.
QStringList reasons(const QList<Person> &chosen);

// The data sheet and the sheet of notes.
QList<ExportTable> sheets(const TaxLayout &layout, const QList<Person> &persons);

// Writes the .xls file (replacing it only when complete), then records the workers as written
// (when, by whom) and writes the operation log. Refused (AppError, nothing written): a layout
// that is not a person layout, refused workers and not skipBad ("有N名员工有问题，没有生成文件"),
// nobody to write ("请选择员工"). Returns the workers written.
QList<Person> write(const QSqlDatabase &db, const TaxLayout &layout, const QList<Person> &chosen,
                    const QString &fileName, bool skipBad, const QString &opername, const QDateTime &now);

} // namespace TaxPersons

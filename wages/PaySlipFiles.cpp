/*
 * Writes one PDF pay slip per worker of a month into a folder named after the month, each
 * protected by the chosen password rule, and a send list in xlsx beside that folder. write refuses
 * the whole table first: no rows, no wkcode column, or any cut text. Then, row by row, it derives
 * the password from the worker table read by people, makes a file name unique within the run, and
 * either writes the PDF through writePrivately or records why it was skipped. Last, the list is
 * renamed into place and an audit entry recorded. summary turns the Outcome into the message shown
 * afterwards.
 */
#include "wages/PaySlipFiles.h"

#include "shell/BandReport.h"
#include "shell/ExcelExport.h"
#include "shell/ProtectedPdf.h"
#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/CodeKey.h"
#include "store/FileModes.h"
#include "store/Sql.h"
#include "wages/PaySlips.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>
#include <cstdio>

namespace PaySlipFiles {

namespace {

// How many trailing ID characters the IdTail rule takes.
constexpr int kIdTail = 6;

QString shown(const QString &path)
{
    // Absolute, with native separators: the form used in every message and in the audit entry.
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Written under a temporary name in the same folder (made for the owner alone) and renamed
// into place once complete: a reader sees the old file or the new one, never half of one.
void writePrivately(const QString &path, const QByteArray &bytes)
{
    // A hidden name in the target's own folder, so the rename below never crosses file systems.
    QTemporaryFile tmp(QFileInfo(path).absolutePath() + QStringLiteral("/.") + QFileInfo(path).fileName() +
                       QStringLiteral(".XXXXXX"));
    tmp.setAutoRemove(true);
    if (!tmp.open() || tmp.write(bytes) != bytes.size() || !tmp.flush())
        throw AppError(QStringLiteral("文件写入失败：%1（%2）").arg(shown(path), tmp.errorString()));
    // Made private before the rename, so the file never shows under its own name with wider
    // permissions.
    FileModes::makeFilePrivate(tmp.fileName());
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        throw AppError(QStringLiteral("文件写入失败：%1").arg(shown(path)));
    // After the rename the temporary name no longer exists, so there is nothing left to remove.
    // Before it, any throw removes the partial file.
    tmp.setAutoRemove(false);
}

struct Person {
    QString sfid;
    QString phone;
};

// A worker missing from this table gets an empty Person. Under IdTail that worker is skipped with
// 没有身份证号.
QHash<QString, Person> people(const QSqlDatabase &db)
{
    QHash<QString, Person> list;
    SqlQuery q(db, QStringLiteral("select wkcode, sfid, phone from worker"));
    q.exec();
    while (q.next())
        list.insert(CodeKey(q.value(0).toString()), {q.value(1).toString(), q.value(2).toString()});
    return list;
}

} // namespace

QString monthFolderName(const WageMonth &month)
{
    // Zero-padded: 2015 and 1 give "2015-01".
    return QStringLiteral("%1-%2").arg(month.year, 4, 10, QLatin1Char('0')).arg(month.month, 2, 10, QLatin1Char('0'));
}

QString fileName(const QString &wkcode, const QString &wkname)
{
    // Characters a file name cannot hold, and control and format characters, become '_': code
    // "A01" with name "张/三" gives "A01_张_三.pdf".
    QString name = wkcode.trimmed() + QLatin1Char('_') + wkname.trimmed();
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : name)
        if (forbidden.contains(c) || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char('_');
    // A leading dot would hide the file, and that name form is kept for the temporary and draft
    // files.
    if (name.startsWith(QLatin1Char('.')))
        name.replace(0, 1, QLatin1Char('_'));
    return name + QStringLiteral(".pdf");
}

QString password(PaySlipPassword rule, const QString &wkcode, const QString &sfid, QString *reason)
{
    // Cleared first: an empty reason means the slip is written, and an empty password under None
    // means written unprotected.
    reason->clear();
    switch (rule) {
    case PaySlipPassword::None:
        return QString();
    case PaySlipPassword::WorkerCode:
        if (wkcode.trimmed().isEmpty())
            *reason = QStringLiteral("没有员工代码");
        return wkcode.trimmed();
    case PaySlipPassword::IdTail:
        break;
    }
    // Spaces are dropped before the length check. An ID ending in "12345x" gives "12345X", and one
    // of five characters or fewer is skipped.
    QString id = sfid;
    id.remove(QLatin1Char(' '));
    if (id.isEmpty()) {
        *reason = QStringLiteral("没有身份证号");
        return QString();
    }
    if (id.size() < kIdTail) {
        *reason = QStringLiteral("身份证号不足%1位").arg(kIdTail);
        return QString();
    }
    // The check character is written X; a worker told "身份证号后六位" types it so.
    return id.right(kIdTail).toUpper();
}

Outcome write(const QSqlDatabase &db, const BandReport &report, const PaySlipTable &table, const QString &dir,
              PaySlipPassword rule, const Progress &progress)
{
    // These checks all come before the folder is made or any file is written.
    if (table.rowCount <= 0)
        throw AppError(QStringLiteral("%1没有员工的工资数据").arg(PaySlips::monthText({table.year, table.month})));
    if (table.columnOf(QStringLiteral("wkcode")) < 0)
        throw AppError(QStringLiteral("工资数据中没有员工代码"));
    // Every slip is checked before the first file is written.
    if (const QStringList cuts = PaySlips::cutTexts(report, table); !cuts.isEmpty())
        throw AppError(PaySlips::cutMessage(cuts));
    Outcome out;
    const QString month = monthFolderName({table.year, table.month});
    // The PDFs go in DIR/2015-01, and the list goes beside that folder as DIR/2015-01_发送清单.xlsx.
    out.folder = QDir(dir).filePath(month);
    out.listFile = QDir(dir).filePath(month + QStringLiteral("_发送清单.xlsx"));
    if (!QFileInfo(out.folder).isDir()) {
        // The folder chosen is made when it is not there yet (jjgz-cli --split DIR).
        if (!QDir().mkpath(out.folder))
            throw AppError(QStringLiteral("无法建立文件夹：%1").arg(shown(out.folder)));
        // Only a folder made here is made private; an existing folder keeps its permissions.
        FileModes::makeFolderPrivate(out.folder);
    }
    const QHash<QString, Person> persons = people(db);

    ExportTable list;
    list.columns = {{QStringLiteral("员工代码"), 70, QString()}, {QStringLiteral("员工姓名"), 70, QString()},
                    {QStringLiteral("部门"), 90, QString()},     {QStringLiteral("电话"), 110, QString()},
                    {QStringLiteral("文件"), 160, QString()},    {QStringLiteral("说明"), 200, QString()}};
    // The list's 说明 for a written file names the rule, with "密码：" in front except for None.
    const QString kept = rule == PaySlipPassword::None
                             ? SystemParams::paySlipPasswordText(rule)
                             : QStringLiteral("密码：") + SystemParams::paySlipPasswordText(rule);
    QSet<QString> used;
    for (int row = 0; row < table.rowCount; ++row) {
        const QString wkcode = table.text(row, QStringLiteral("wkcode"));
        const QString wkname = table.text(row, QStringLiteral("wkname"));
        const Person person = persons.value(CodeKey(wkcode));
        QString reason;
        const QString pw = password(rule, wkcode, person.sfid, &reason);
        QString name = fileName(wkcode, wkname);
        // Two workers whose names differ only in characters a file name cannot hold.
        for (int n = 2; used.contains(name.toLower()); ++n)
            name = fileName(wkcode, wkname).chopped(4) + QStringLiteral("_%1.pdf").arg(n);
        used.insert(name.toLower());
        const QString path = QDir(out.folder).filePath(name);
        if (!reason.isEmpty()) {
            out.skipped << QStringLiteral("[%1]%2：%3").arg(wkcode, wkname, reason);
            QFile::remove(path); // an earlier run's file for this worker would not be in the list
            // A skipped worker still gets a row in the list, with no file and the reason.
            list.rows << QVariantList{wkcode, wkname, table.text(row, QStringLiteral("bmname")), person.phone,
                                      QString(), QStringLiteral("未生成：") + reason};
        } else {
            const QByteArray pdf =
                report.pdf(PaySlips::reportData(table.oneRow(row), report), QStringLiteral("工资条"));
            // Only the None rule leaves pw empty here, because the other rules produce a reason
            // whenever they produce no password.
            writePrivately(path, pw.isEmpty() ? pdf : ProtectedPdf::encrypt(pdf, pw));
            ++out.written;
            list.rows << QVariantList{wkcode, wkname, table.text(row, QStringLiteral("bmname")), person.phone, name,
                                      kept};
        }
        // Reported after every row, written or skipped, from 1 up to rowCount.
        if (progress)
            progress(row + 1, table.rowCount);
    }

    // The list is made in the month's folder, which is the owner's alone, and moved beside it:
    // beside, so that it is not sent with the workers' files by mistake.
    const QString draft = QDir(out.folder).filePath(QStringLiteral(".发送清单.xlsx"));
    WriteExcelFile(draft, list, ExcelFormat::Xlsx);
    FileModes::makeFilePrivate(draft);
    if (std::rename(QFile::encodeName(draft).constData(), QFile::encodeName(out.listFile).constData()) != 0) {
        // On a failed rename the draft is removed, and the list file is left as it was.
        QFile::remove(draft);
        throw AppError(QStringLiteral("文件写入失败：%1").arg(shown(out.listFile)));
    }

    // Recorded only after every file and the list are in place, with the written and skipped
    // counts and the rule.
    AuditLog::record(db, {AuditKind::PaySlipFilesWritten, shown(out.folder),
                          QStringLiteral("%1：%2份，未生成%3份，%4")
                              .arg(PaySlips::monthText({table.year, table.month}))
                              .arg(out.written)
                              .arg(out.skipped.size())
                              .arg(QStringLiteral("密码：") + SystemParams::paySlipPasswordText(rule))});
    return out;
}

QString summary(const Outcome &outcome, PaySlipPassword rule)
{
    // The written count, both paths and the rule, followed by one line per skipped worker when
    // there are any.
    QString text = QStringLiteral("已生成%1份工资条文件：%2\n发送清单：%3\n文件密码：%4")
                       .arg(outcome.written)
                       .arg(shown(outcome.folder), shown(outcome.listFile), SystemParams::paySlipPasswordText(rule));
    if (!outcome.skipped.isEmpty())
        text += QStringLiteral("\n以下%1名员工没有生成文件：\n").arg(outcome.skipped.size()) +
                outcome.skipped.join(QLatin1Char('\n'));
    return text;
}

} // namespace PaySlipFiles

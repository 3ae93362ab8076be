/*
 * Keeps pay slip templates as .frf files under rep/ of an application folder and addresses each
 * one by name, with the standard name mapped to gzbar.frf. names() lists what the folder holds,
 * nameProblem() vets names, and chosen()/choose() keep the selection in config.ini. save() first
 * checks the text as a template, then compares the file with what the editor started from, copies
 * the old file aside with putAside(), writes the new one through QSaveFile and logs the save.
 * remove() also copies the file aside first, and takes that copy back if the delete fails. Backups
 * in rep/backup are named by template name and time, and only the newest ten of each name are
 * kept.
 */
#include "wages/PaySlipTemplates.h"

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/IniFile.h"
#include "wages/PaySlips.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

namespace PaySlipTemplates {

namespace {

const QString kSuffix = QStringLiteral(".frf");
const QString kStandardFile = QStringLiteral("gzbar");
// The limit counts QChar units, because nameProblem() compares it with name.size().
constexpr int kLongestName = 30;
constexpr int kBackupsKept = 10;

QString repDir(const QString &appDir)
{
    return QDir(appDir).filePath(QStringLiteral("rep"));
}

// Where a template of the folder is written.
QString ownFile(const QString &appDir, const QString &name)
{
    // The standard name always writes the folder's own gzbar.frf, even when fileOf() reads the
    // installed copy, so a first save of the standard creates a folder copy.
    return QDir(repDir(appDir)).filePath((name == standardName() ? kStandardFile : name) + kSuffix);
}

QString shown(const QString &file)
{
    return QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
}

QByteArray contents(const QString &file)
{
    QFile f(file);
    // A missing file yields an empty array rather than an error, so read() of a name that has
    // never been saved matches the empty wasRead a new template starts from.
    if (!f.exists())
        return QByteArray();
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取工资条模板文件：%1（%2）").arg(shown(file), f.errorString()));
    return f.readAll();
}

// Moves the file into the backup folder under the name and the time, and keeps the newest of
// that name only.
QString putAside(const QString &appDir, const QString &name, const QString &file)
{
    const QString folder = backupFolder(appDir);
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("无法建立备份文件夹：%1").arg(shown(folder)));
    // The '_' in the stem and the eight digits the pattern requires right after it keep backups of
    // "a" apart from those of "a_b" (whose files begin "a_b_", not "a_" and digits).
    const QString stem = (name == standardName() ? kStandardFile : name) + QLatin1Char('_');
    const QString base =
        QDir(folder).filePath(stem + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz")));
    QString target = base + kSuffix;
    // Two backups in the same millisecond get "(2)", "(3)", … before the suffix instead of
    // overwriting each other.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QStringLiteral("(%1)").arg(n) + kSuffix;
    // A copy, not a move: the original stays where it is until save() replaces it or remove()
    // deletes it.
    if (!QFile::copy(file, target))
        throw AppError(QStringLiteral("无法备份工资条模板文件：%1").arg(shown(file)));
    // Old backups of this name beyond the newest few go; those of other names stay.
    const QRegularExpression ours(QStringLiteral("^") + QRegularExpression::escape(stem) +
                                  QStringLiteral("[0-9]{8}_[0-9]{9}(\\([0-9]+\\))?") +
                                  QRegularExpression::escape(kSuffix) + QStringLiteral("$"));
    // The stamp runs from year down to millisecond, so name order is time order and takeFirst()
    // drops the oldest. With 11 matching files after the copy, exactly one is removed.
    QStringList same = QDir(folder).entryList(QDir::Files, QDir::Name).filter(ours);
    while (same.size() > kBackupsKept)
        QFile::remove(QDir(folder).filePath(same.takeFirst()));
    return target;
}

} // namespace

QString standardName()
{
    return QStringLiteral("标准");
}

QStringList names(const QString &appDir)
{
    QStringList list;
    const QFileInfoList files =
        QDir(repDir(appDir)).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name);
    for (const QFileInfo &f : files) {
        const QString name = f.completeBaseName();
        // gzbar in any letter case is left out because it is listed as the standard. Names
        // nameProblem() refuses are hidden too, e.g. ".x.frf" or a name over 30 characters;
        // completeBaseName() turns "a.b.frf" into "a.b".
        if (name.compare(kStandardFile, Qt::CaseInsensitive) != 0 && nameProblem(name).isEmpty())
            list << name;
    }
    // Locale-aware order sorts Chinese names the way the user's locale does, not by code point;
    // the standard is put in front only after sorting.
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
    list.prepend(standardName());
    return list;
}

bool exists(const QString &appDir, const QString &name)
{
    // The standard counts as existing without any file; reading it falls back to the installed
    // template, and a missing template is reported when it is loaded.
    return name == standardName() || (nameProblem(name).isEmpty() && QFileInfo(ownFile(appDir, name)).isFile());
}

QString fileOf(const QString &appDir, const QString &name)
{
    return name == standardName() ? PaySlips::templateFile(appDir) : ownFile(appDir, name);
}

QString backupFolder(const QString &appDir)
{
    return QDir(repDir(appDir)).filePath(QStringLiteral("backup"));
}

QString nameProblem(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("请输入格式名称");
    if (name != name.trimmed())
        return QStringLiteral("格式名称的前后不能有空格");
    if (name.size() > kLongestName)
        return QStringLiteral("格式名称最多%1个字").arg(kLongestName);
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : name)
        if (forbidden.contains(c) || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return QStringLiteral("格式名称中不能有 %1 这样的字符").arg(forbidden);
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("格式名称不能以“.”开始");
    // Both the file stem, in any case, and the display name are refused, so no user template can
    // shadow the standard or be hidden by names().
    if (name.compare(kStandardFile, Qt::CaseInsensitive) == 0 || name == standardName())
        return QStringLiteral("“%1”是程序自带格式的名称").arg(name);
    return QString();
}

QString chosen(const QString &appDir)
{
    const QString name = IniFile(QDir(appDir).filePath(QStringLiteral("config.ini")))
                             .read(QStringLiteral("PaySlip"), QStringLiteral("Template"), standardName());
    // An ini entry whose file was removed, or whose name is now refused, falls back to the
    // standard.
    return exists(appDir, name) ? name : standardName();
}

void choose(const QString &appDir, const QString &name)
{
    // No check here; chosen() validates the stored name each time it is read.
    IniFile(QDir(appDir).filePath(QStringLiteral("config.ini")))
        .write(QStringLiteral("PaySlip"), QStringLiteral("Template"), name);
}

QString resolve(const QString &appDir, const QString &fileOrName)
{
    // An existing file path wins over a template name, so a file in the working directory called
    // like a template is taken as a file.
    if (QFileInfo(fileOrName).isFile())
        return fileOrName;
    return exists(appDir, fileOrName) ? fileOf(appDir, fileOrName) : QString();
}

QByteArray read(const QString &appDir, const QString &name)
{
    return contents(fileOf(appDir, name));
}

QString save(const QSqlDatabase &db, const QString &appDir, const QString &name, const QByteArray &text,
             const QByteArray &wasRead)
{
    // The standard name is exempt because nameProblem() refuses it as reserved.
    if (name != standardName())
        if (const QString problem = nameProblem(name); !problem.isEmpty())
            throw AppError(problem);
    const QString file = ownFile(appDir, name);
    // The text must be a template the slips can be printed with.
    PaySlips::parseTemplate(text, file);
    // The whole current file is compared with the editor's starting text. For a new name, a file
    // created meanwhile makes the two differ, so that is refused as stale too.
    if (read(appDir, name) != wasRead)
        throw StaleDataError(QStringLiteral("工资条格式“%1”已被其他操作员修改，请重新打开").arg(name));
    if (!QDir().mkpath(repDir(appDir)))
        throw AppError(QStringLiteral("无法建立文件夹：%1").arg(shown(repDir(appDir))));
    // The backup is made before writing; if the write then fails, the old file is unchanged,
    // because QSaveFile only replaces it on commit().
    const QString backup = QFileInfo::exists(file) ? putAside(appDir, name, file) : QString();
    QSaveFile out(file);
    // A short write counts as a failure just like a failed open or commit.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        throw AppError(QStringLiteral("文件写入失败：%1（%2）").arg(shown(file), out.errorString()));
    AuditLog::record(db, {AuditKind::PaySlipLayoutSaved, name, shown(file)});
    return backup;
}

QString remove(const QSqlDatabase &db, const QString &appDir, const QString &name)
{
    if (name == standardName())
        throw AppError(QStringLiteral("程序自带的格式“%1”不能删除").arg(name));
    const QString file = ownFile(appDir, name);
    if (!QFileInfo(file).isFile())
        throw AppError(QStringLiteral("没有名为“%1”的工资条格式").arg(name));
    // Copy first, delete second, so the template is never in neither place.
    const QString target = putAside(appDir, name, file);
    if (!QFile::remove(file)) {
        // Takes back the fresh backup so a failed removal leaves no extra copy while the template
        // itself stays in place.
        QFile::remove(target);
        throw AppError(QStringLiteral("无法删除文件：%1").arg(shown(file)));
    }
    AuditLog::record(db, {AuditKind::PaySlipLayoutRemoved, name, shown(target)});
    return target;
}

} // namespace PaySlipTemplates

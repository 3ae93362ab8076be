#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The pay slip templates of an application folder, by name. The delivered one, "标准", is
// rep/gzbar.frf (when the folder has none of its own, the one installed with the program is
// read); every other is rep/<name>.frf of the folder. Files, like the template always was: a
// clerk may still edit one by hand, copy it to another PC, or try one with jjgz-cli --template.
//
// Saving keeps the file it replaces in rep/backup/ (<name>_yyyyMMdd_HHmmsszzz.frf, the newest ten
// of each name); removing a template moves it there too. Nothing is ever simply deleted.
namespace PaySlipTemplates {

// "标准"
QString standardName();
// The names, the standard first, then the folder's others in name order.
QStringList names(const QString &appDir);
bool exists(const QString &appDir, const QString &name);
// The file a template is read from.
QString fileOf(const QString &appDir, const QString &name);
// The folder the replaced and removed files go to.
QString backupFolder(const QString &appDir);

// The refusal of a name for a new template, or empty text: a name is the file's name, so it is
// short and has no characters a file name cannot hold.
QString nameProblem(const QString &name);

// The template the slip window and jjgz-cli print with: the one last chosen in the window
// (config.ini, [PaySlip] Template), the standard when there is none or it is gone.
QString chosen(const QString &appDir);
void choose(const QString &appDir, const QString &name);

// A --template value: a template file, or the name of one of the folder's templates. Empty text
// when it is neither.
QString resolve(const QString &appDir, const QString &fileOrName);

// The template's text as it is read now (empty when there is none).
QByteArray read(const QString &appDir, const QString &name);

// Writes the template text under the name, in one step (the old file replaced only once the new
// one is complete), keeping the old file as a backup, and records it in the operation log.
// wasRead is the text the editor started from (read(), empty for a new name): when the file
// no longer holds it, someone else saved meanwhile and StaleDataError is thrown. Refused
// (AppError, nothing written): a text that is not a sound pay slip template, a new name
// nameProblem refuses. Returns the backup's path, empty when there was no old file.
QString save(const QSqlDatabase &db, const QString &appDir, const QString &name, const QByteArray &text,
             const QByteArray &wasRead);
// Moves the template into the backup folder and records it. The standard cannot be removed.
// Returns where the file went.
QString remove(const QSqlDatabase &db, const QString &appDir, const QString &name);

} // namespace PaySlipTemplates

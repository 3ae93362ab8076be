// backup and restore: the same archive code as the 数据备份 and 数据恢复 dialogs.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "maintenance/BackupArchive.h"
#include "maintenance/RestoreArchive.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/IniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

int RunBackup(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("backup"), QStringLiteral("[--to FOLDER] [--dir DIR]"),
                   QStringLiteral("把数据库备份为压缩文件 jjgzyyyyMMdd_HHmmss.bak，并显示它的路径"));
    cmd.addDirOption();
    const QCommandLineOption to(
        QStringLiteral("to"), QStringLiteral("备份文件存放的文件夹，默认为程序中选定的备份目录（未选定时为主文件夹）"),
        QStringLiteral("FOLDER"));
    cmd.parser.addOption(to);
    if (!cmd.parse(args))
        return cmd.exitCode();
    if (!cmd.parser.positionalArguments().isEmpty())
        return cmd.usageError(QStringLiteral("多余的参数 %1").arg(cmd.parser.positionalArguments().first()));

    // Without --to, the folder the backup dialog remembers in config.ini of the application folder.
    QString folder = cmd.parser.value(to);
    if (!cmd.parser.isSet(to))
        folder = IniFile(QDir(cmd.appDir()).filePath(QStringLiteral("config.ini")))
                     .read(QString::fromLatin1(BackupArchive::ConfigSection),
                           QString::fromLatin1(BackupArchive::ConfigKey), BackupArchive::defaultFolder());
    if (!folder.isEmpty())
        folder = QFileInfo(folder).absoluteFilePath();
    if (const QString refusal = BackupArchive::checkFolder(folder); !refusal.isEmpty())
        return Cli::fail(refusal);

    TdmMain dm;
    if (!cmd.openDatabase(dm))
        return 1;
    try {
        Cli::out(QDir::toNativeSeparators(BackupArchive::create(dm.conZt(), folder, QDateTime::currentDateTime())));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}

int RunRestore(const QStringList &args)
{
    CliCommand cmd(
        QStringLiteral("restore"), QStringLiteral("FILE [--dir DIR]"),
        QStringLiteral("用备份文件中的数据库取代当前数据库；当前数据库保留为 data/zt000.before-restore.mdb"));
    cmd.addDirOption();
    cmd.parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("备份文件（.bak）"));
    if (!cmd.parse(args))
        return cmd.exitCode();
    const QStringList files = cmd.parser.positionalArguments();
    if (files.size() != 1)
        return cmd.usageError(files.isEmpty() ? QStringLiteral("缺少备份文件") : QStringLiteral("只能给一个备份文件"));
    if (!QFileInfo(files.first()).isFile())
        return Cli::fail(QStringLiteral("文件不存在"));

    // The current database need not open: restoring is how a damaged one is replaced.
    TdmMain dm;
    try {
        RestoreArchive::run(dm.session(), AppPaths::databaseFileIn(cmd.appDir()), files.first());
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    Cli::out(QStringLiteral("恢复完毕"));
    return 0;
}

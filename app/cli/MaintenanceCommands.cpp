// backup, restore and init: the same code as the 数据备份, 数据恢复 and 数据初始化 dialogs.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "maintenance/BackupArchive.h"
#include "maintenance/DataInitialiser.h"
#include "maintenance/RestoreArchive.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/AuditLog.h"
#include "store/DatabaseConfig.h"
#include "store/FileModes.h"
#include "store/IniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <optional>

// Resolves the backup folder, checks it, then signs in with the Backup permission and prints the
// path of the archive it creates.
int RunBackup(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("backup"), QStringLiteral("[--to FOLDER] [--dir DIR]"),
                   QStringLiteral("把数据库备份为压缩文件 jjgzyyyyMMdd_HHmmss.bak，并显示它的路径"));
    cmd.addDirOption();
    const QCommandLineOption to(
        QStringLiteral("to"), QStringLiteral("备份文件存放的文件夹，默认为程序中选定的备份目录（未选定时为主文件夹）"),
        QStringLiteral("FOLDER"));
    cmd.parser.addOption(to);
    if (!cmd.parse(args, 0))
        return cmd.exitCode();

    // Without --to, the folder the backup dialog remembers in config.ini of the application folder.
    QString folder = cmd.parser.value(to);
    // The default folder, BackupArchive::defaultFolder(), applies only when config.ini has no
    // entry in that section.
    if (!cmd.parser.isSet(to))
        folder = IniFile(QDir(cmd.appDir()).filePath(QStringLiteral("config.ini")))
                     .read(QString::fromLatin1(BackupArchive::ConfigSection),
                           QString::fromLatin1(BackupArchive::ConfigKey), BackupArchive::defaultFolder());
    // A relative folder becomes absolute against the current directory. An empty one stays empty,
    // and checkFolder judges it.
    if (!folder.isEmpty())
        folder = QFileInfo(folder).absoluteFilePath();
    // The folder is checked before the database is opened, so a bad folder fails without any
    // sign-in.
    if (const QString refusal = BackupArchive::checkFolder(folder); !refusal.isEmpty())
        return Cli::fail(refusal);

    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::Backup))
        return 1;
    try {
        // The archive is stamped with the current local time, and its path is printed with native
        // separators.
        Cli::out(QDir::toNativeSeparators(BackupArchive::create(dm.conZt(), folder, QDateTime::currentDateTime())));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}

// Checks the backup file, chooses how whoever restores is identified, runs the restore and
// reports. A note about an unopened database goes to standard error.
int RunRestore(const QStringList &args)
{
    CliCommand cmd(
        QStringLiteral("restore"), QStringLiteral("FILE [--dir DIR]"),
        QStringLiteral("用备份文件中的数据库取代当前数据库；当前数据库保留为 "
                       "data/zt000.before-restore-yyyyMMdd_HHmmss.mdb（保留最近 %1 个）。"
                       "数据库在其他程序中打开时不恢复")
            .arg(RestoreArchive::KeptCopies));
    cmd.addDirOption();
    cmd.parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("备份文件（.bak）"));
    if (!cmd.parse(args))
        return cmd.exitCode();
    const QStringList files = cmd.parser.positionalArguments();
    if (files.size() != 1)
        return cmd.usageError(files.isEmpty() ? QStringLiteral("缺少备份文件") : QStringLiteral("只能给一个备份文件"));
    // The file is checked before any database work, so a wrong path never leads to a sign-in
    // prompt.
    if (!QFileInfo(files.first()).isFile())
        return Cli::fail(QStringLiteral("文件不存在"));

    // Who restores signs in with 数据恢复 on the database in use. One that does not open (damaged
    // or gone) cannot check anyone, and restoring is how it is replaced: then the owner of the data
    // folder restores without signing in (no other user gets at the folder), and the log names
    // the system account. On a server the data is loaded through the connection, which must open.
    TdmMain dm;
    const QString database = AppPaths::databaseFileIn(cmd.appDir());
    QString unopened; // why the database in use did not open, when it did not
    // There are four cases: a server configuration, which must sign in normally; a local file
    // owned by someone else, which is refused; a local file that opens, which signs in and checks
    // Restore; and a local file that does not open, which restores as the system user.
    if (DatabaseConfig::readFrom(QDir(cmd.appDir()).filePath(QStringLiteral("config.ini"))).server) {
        if (!cmd.openDatabase(dm, PermissionId::Restore))
            return 1;
    } else if (const QString foreign = FileModes::foreignOwnerRefusal(database); !foreign.isEmpty()) {
        return Cli::fail(foreign);
    } else if (dm.ConnectFolder(cmd.appDir())) {
        // signIn comes first and permitted second, so the Restore permission is checked against
        // the operator who just signed in.
        if (!cmd.signIn(dm) || !cmd.permitted(dm, {{PermissionId::Restore}, {}}))
            return 1;
    } else {
        // The connect error is kept for the closing note, and the audit actor is set so the log
        // entry names the system account.
        unopened = dm.lastConnectError();
        AuditLog::setActor(dm.conZt(), Cli::systemUser());
    }
    try {
        // The restore runs with the session in every branch, including the one where no one signed
        // in.
        RestoreArchive::run(dm.session(), database, QFileInfo(files.first()).absoluteFilePath());
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    // The note is written only after a successful restore, and the exit code stays 0.
    if (!unopened.isEmpty())
        Cli::err(QStringLiteral("注意：原来的数据库无法打开（%1），恢复时没有登录，操作日志记为系统用户 %2")
                     .arg(unopened, Cli::systemUser()));
    Cli::out(QStringLiteral("恢复完毕"));
    return 0;
}

// Maps each KIND argument to one flag of DataInitialiser::Choice, then checks the choice, takes
// sole use of the session and clears the chosen data.
int RunInit(const QStringList &args)
{
    struct Kind {
        const char *name;
        const char *caption;
        // A pointer to a bool member of Choice lets the same loops clear or set any flag from the
        // table.
        bool DataInitialiser::Choice::*chosen;
    };
    const Kind kinds[] = {
        {"operators", "操作员、权限", &DataInitialiser::Choice::operators},
        {"specs", "产品规格、工序", &DataInitialiser::Choice::specs},
        {"items", "工资项目及公式", &DataInitialiser::Choice::wageItems},
        {"departments", "部门设置", &DataInitialiser::Choice::departments},
        {"workers", "员工档案", &DataInitialiser::Choice::workers},
        {"piecework", "计件数据", &DataInitialiser::Choice::piecework},
        {"wages", "工资数据", &DataInitialiser::Choice::wages},
    };
    QString names;
    for (const Kind &k : kinds)
        names += QStringLiteral("\n  %1%2").arg(QString::fromLatin1(k.name).leftJustified(13), QString::fromUtf8(k.caption));
    CliCommand cmd(QStringLiteral("init"), QStringLiteral("KIND... [--dir DIR]"),
                   QStringLiteral("清空所选种类的数据（管理员 admin、计算公式和参数总是保留）。"
                                  "数据库在其他程序中打开时不清空。种类：") +
                       names);
    cmd.addDirOption();
    cmd.parser.addPositionalArgument(QStringLiteral("KIND"), QStringLiteral("要清空的数据种类，可给多个"));
    if (!cmd.parse(args))
        return cmd.exitCode();
    // Nothing is chosen for the user: a command line clears only what it names.
    DataInitialiser::Choice choice;
    // Every flag in the table is cleared first, so only the kinds named on the command line end up
    // true.
    for (const Kind &k : kinds)
        choice.*k.chosen = false;
    const QStringList given = cmd.parser.positionalArguments();
    if (given.isEmpty())
        return cmd.usageError(QStringLiteral("请选择数据项目"));
    // Naming a kind twice just sets the same flag again. An unknown name is a usage error raised
    // before any database is opened.
    for (const QString &name : given) {
        const Kind *kind = nullptr;
        for (const Kind &k : kinds)
            if (name == QLatin1String(k.name))
                kind = &k;
        if (!kind)
            return cmd.usageError(QStringLiteral("未知的数据种类 %1").arg(name));
        choice.*kind->chosen = true;
    }

    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::DataInit))
        return 1;
    try {
        // check runs before sole use is taken, so a refusal leaves the session as it was.
        if (const QString refusal = DataInitialiser::check(dm.conZt(), choice); !refusal.isEmpty())
            return Cli::fail(refusal);
        std::optional<Session::SoleUse> sole;
        // Wrapping SoleUse in an optional lets its failure be caught on its own, with the message
        // saying nothing was changed. The object then lives until the outer try block ends, so run
        // happens while sole use is held.
        try {
            sole.emplace(dm.session());
        } catch (const AppError &e) {
            return Cli::fail(e.message() + QStringLiteral("，当前数据未做任何改动。"));
        }
        DataInitialiser::run(dm.conZt(), choice);
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    Cli::out(QStringLiteral("数据初始化成功"));
    return 0;
}

// init-db, passwd, demo, migrate and server-roles: making a database, resetting a password,
// copying a database, and the server's roles.

#include "app/DemoData.h"
#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/Csv.h"
#include "store/DBFun.h"
#include "store/DatabaseConfig.h"
#include "store/DatabaseCopy.h"
#include "store/Dialect.h"
#include "store/FileModes.h"
#include "store/Operators.h"
#include "store/LogKeys.h"
#include "store/Schema.h"
#include "store/ServerRoles.h"
#include "store/Transaction.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <unistd.h>

namespace {

// The password from the file when one is given, asked for on a terminal, otherwise empty
// (a script or CI run never waits for input).
bool obtainPassword(const QString &passwordFile, const QString &prompt, QString *password)
{
    if (!passwordFile.isEmpty())
        return Cli::readPasswordFile(passwordFile, password);
    if (!isatty(STDIN_FILENO)) {
        password->clear();
        return true;
    }
    const QString first = Cli::readHidden(prompt);
    const QString second = Cli::readHidden(QStringLiteral("请再输入一次："));
    if (first != second) {
        Cli::fail(QStringLiteral("两次输入的密码不一致"));
        return false;
    }
    *password = first;
    return true;
}

} // namespace

int RunInitDb(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("init-db"), QStringLiteral("[--dir DIR] [--admin-password-file FILE]"),
                   QStringLiteral("创建新的数据库 DIR/data/zt000.mdb（已存在时不做任何改动）"));
    cmd.withoutSignIn();
    cmd.addDirOption();
    const QCommandLineOption passwordFile(QStringLiteral("admin-password-file"),
                                          QStringLiteral("从文件的第一行读取管理员 admin 的初始密码"),
                                          QStringLiteral("FILE"));
    cmd.parser.addOption(passwordFile);
    if (!cmd.parse(args, 0))
        return cmd.exitCode();

    const DatabaseConfig config = DatabaseConfig::readFrom(QDir(cmd.appDir()).filePath(QStringLiteral("config.ini")));
    if (const QString problem = config.problem(); !problem.isEmpty())
        return Cli::fail(problem);
    const QString target = AppPaths::databaseFileIn(cmd.appDir());
    if (!config.server && QFile::exists(target))
        return Cli::fail(QStringLiteral("数据库文件已存在，未做任何改动：%1").arg(QDir::toNativeSeparators(target)));
    QString password;
    if (!obtainPassword(cmd.parser.value(passwordFile), QStringLiteral("请输入管理员 admin 的初始密码："), &password))
        return 1;
    // On a server admin signs in as a login role of its own, which the server lets in only with a
    // password.
    if (config.server && password.isEmpty())
        return Cli::fail(QStringLiteral("在数据库服务器上管理员 admin 的密码不能为空"));
    try {
        if (config.server)
            Schema::createOnServer(config, password);
        else
            Schema::createDatabaseFile(target, password);
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    Cli::out(QStringLiteral("已创建数据库 %1").arg(config.server ? config.shown() : QDir::toNativeSeparators(target)));
    return 0;
}

// Changing one's own password needs 修改密码, another operator's 操作员管理 (admin's only admin
// himself), as in the windows. A forgotten password is reset without signing in, but only by
// whoever could change the database without the program anyway (Operators::ownsDatabase).
int RunPasswd(const QStringList &args)
{
    CliCommand cmd(
        QStringLiteral("passwd"), QStringLiteral("OPERATOR [--operator NAME] [--dir DIR] [--password-file FILE]"),
        QStringLiteral("修改操作员的密码。登录的操作员可以改自己的密码（须有“修改密码”权限）或别人的密码"
                       "（须有“操作员管理”权限；admin 的密码只有 admin 自己能改）。"
                       "不登录时是重设忘记了的密码：只有数据库文件夹的所有者（服务器上：数据库所有者的连接）可以"));
    cmd.withoutPasswordFile();
    cmd.addDirOption();
    const QCommandLineOption passwordFile(QStringLiteral("password-file"), QStringLiteral("从文件的第一行读取新密码"),
                                          QStringLiteral("FILE"));
    cmd.parser.addOption(passwordFile);
    cmd.parser.addPositionalArgument(QStringLiteral("OPERATOR"), QStringLiteral("操作员名称"));
    if (!cmd.parse(args))
        return cmd.exitCode();
    const QStringList names = cmd.parser.positionalArguments();
    if (names.size() != 1)
        return cmd.usageError(names.isEmpty() ? QStringLiteral("缺少操作员名称")
                                              : QStringLiteral("只能给一个操作员名称"));
    const QString target = names.first();

    TdmMain dm;
    if (cmd.operatorName().isEmpty()) {
        if (!cmd.openDatabase(dm))
            return 1;
        if (!Operators::ownsDatabase(dm.conZt()))
            return Cli::fail(QStringLiteral("不登录重设密码只能用数据库所有者的连接；请用 --operator 登录"));
    } else {
        if (!cmd.openDatabase(dm, PermissionId::None))
            return 1;
        const Session &session = dm.session();
        if (session.CurrentOperatorName().compare(target, Qt::CaseInsensitive) == 0) {
            if (!cmd.permitted(dm, {{PermissionId::OwnPassword}, {}}))
                return 1;
        } else if (IsAdministrator(target)) {
            if (!session.isAdministrator())
                return Cli::fail(QStringLiteral("管理员 admin 的密码只有 admin 自己能修改"));
        } else if (!cmd.permitted(dm, {{PermissionId::Operators}, {}})) {
            return 1;
        }
    }
    QString password;
    if (!obtainPassword(cmd.parser.value(passwordFile), QStringLiteral("请输入新密码："), &password))
        return 1;
    try {
        if (Operators::setPassword(dm.conZt(), target, password) == 0)
            return Cli::fail(QStringLiteral("没有名为 %1 的操作员").arg(target));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    Cli::out(QStringLiteral("密码修改成功"));
    return 0;
}

// A new database filled with the demo factory the manual uses. The later of its two months
// is the month given (this month by default); the earlier one is calculated.
int RunDemo(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("demo"), QStringLiteral("[YYYY-MM] [--dir DIR] [--admin-password-file FILE]"),
                   QStringLiteral("创建示范数据库 DIR/data/zt000.mdb（示范服装厂：部门、产品规格和工序、员工、"
                                  "工资项目和公式、两个月的计件数据，前一个月已计算）。"
                                  "YYYY-MM 为后一个月，默认本月；admin 的密码默认为空"));
    cmd.withoutSignIn();
    cmd.addDirOption();
    const QCommandLineOption passwordFile(QStringLiteral("admin-password-file"),
                                          QStringLiteral("从文件的第一行读取管理员 admin 的密码"),
                                          QStringLiteral("FILE"));
    cmd.parser.addOption(passwordFile);
    cmd.parser.addPositionalArgument(QStringLiteral("YYYY-MM"), QStringLiteral("后一个月（默认本月）"));
    if (!cmd.parse(args))
        return cmd.exitCode();
    WageMonth month = DemoData::defaultMonth(QDate::currentDate());
    if (!cmd.parser.positionalArguments().isEmpty() && !cmd.monthArgument(&month))
        return cmd.exitCode();

    const QString target = AppPaths::databaseFileIn(cmd.appDir());
    if (QFile::exists(target))
        return Cli::fail(QStringLiteral("数据库文件已存在，未做任何改动：%1").arg(QDir::toNativeSeparators(target)));
    QString password;
    if (cmd.parser.isSet(passwordFile) && !Cli::readPasswordFile(cmd.parser.value(passwordFile), &password))
        return 1;
    DemoData::Summary summary;
    try {
        Schema::createDatabaseFile(target, password);
        TdmMain dm;
        if (!cmd.openDatabase(dm))
            return 1;
        summary = DemoData::fill(dm.conZt(), month);
    } catch (const AppError &e) {
        // Half a demo is no use to anyone.
        QFile::remove(target);
        return Cli::fail(e.message());
    }
    Cli::out(QStringLiteral("已创建示范数据库 %1：%2名员工，%3条计件数据；%4月份工资已计算，%5月份已录入计件数据")
                 .arg(QDir::toNativeSeparators(target))
                 .arg(summary.workers)
                 .arg(summary.records)
                 .arg(WageMonthText(summary.calculated), WageMonthText(summary.entered)));
    return 0;
}

namespace {

// The whole source copied into a target holding nothing of ours yet. Throws AppError when the
// copy is not alike table for table.
QString copyInto(const QSqlDatabase &source, const QSqlDatabase &target)
{
    for (const QString &t : Schema::tableNames())
        if (Dialect::tables(target).contains(t))
            throw AppError(QStringLiteral("目标数据库中已有数据表，未做任何改动"));
    const DatabaseCopy::Proof proof = DatabaseCopy::copyIntoNew(source, target);
    if (!proof.unlike.isEmpty())
        throw AppError(QStringLiteral("复制后的数据与原数据不一致：%1，未做任何改动").arg(proof.unlike.join(QStringLiteral("，"))));
    if (Dialect::isServer(target)) {
        // The copied operators get their login roles (their passwords follow with passwd), and the
        // log's entries the keys they were signed with.
        Transaction t(target);
        ServerRoles::install(target);
        ServerRoles::keepKeys(target);
        t.commit();
    }
    qint64 rows = 0;
    for (const DatabaseCopy::TableSum &s : proof.source)
        rows += s.rows;
    return QStringLiteral("%1个数据表，%2行，逐表核对行数和校验和一致").arg(proof.source.size()).arg(rows);
}

} // namespace

int RunMigrate(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("migrate"), QStringLiteral("--to DIR [--dir DIR]"),
                   QStringLiteral("把整个数据库复制到文件夹 DIR 的 config.ini 所设的数据库（SQLite 文件 DIR/data/zt000.mdb "
                                  "或 PostgreSQL 服务器上的空数据库），在一个事务中完成，并逐表核对行数和校验和"));
    cmd.addDirOption();
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("目标文件夹"), QStringLiteral("DIR"));
    cmd.parser.addOption(to);
    if (!cmd.parse(args))
        return cmd.exitCode();
    if (!cmd.parser.isSet(to))
        return cmd.usageError(QStringLiteral("缺少目标文件夹 --to DIR"));
    const QString targetDir = QDir(cmd.parser.value(to)).absolutePath();
    const DatabaseConfig config = DatabaseConfig::readFrom(QDir(targetDir).filePath(QStringLiteral("config.ini")));
    if (const QString problem = config.problem(); !problem.isEmpty())
        return Cli::fail(problem);

    // The whole database goes elsewhere: the job of a backup, under its grant.
    TdmMain source;
    if (!cmd.openDatabase(source, PermissionId::Backup))
        return 1;
    const QString connection = QUuid::createUuid().toString();
    QString done, failure, where;
    {
        if (config.server) {
            where = config.shown();
            if (config.openServer(connection, QString(), &failure)) {
                QSqlDatabase target = QSqlDatabase::database(connection, false);
                try {
                    done = copyInto(source.conZt(), target);
                } catch (const AppError &e) {
                    failure = e.message();
                }
                target.close();
            }
        } else {
            // A new file, built under a temporary name and renamed into place once it is proved.
            const QString file = AppPaths::databaseFileIn(targetDir);
            where = QDir::toNativeSeparators(file);
            const QString temp = file + QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
            if (QFileInfo::exists(file)) {
                failure = QStringLiteral("数据库文件已存在，未做任何改动：%1").arg(where);
            } else if (!FileModes::makePrivatePath(QFileInfo(file).absolutePath())) {
                failure = QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
            } else {
                FileModes::makeFolderPrivate(QFileInfo(file).absolutePath());
                QSqlDatabase target = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
                target.setDatabaseName(temp);
                try {
                    if (!target.open())
                        throw AppError(QStringLiteral("无法创建数据库文件 %1").arg(QDir::toNativeSeparators(temp)));
                    FileModes::makeFilePrivate(temp);
                    done = copyInto(source.conZt(), target);
                } catch (const AppError &e) {
                    failure = e.message();
                }
                target.close();
                if (failure.isEmpty() && !QFile::rename(temp, file))
                    failure = QStringLiteral("数据库文件已存在，未做任何改动：%1").arg(where);
                // A server's log is signed with the server's key: the file's copy is checked with it.
                if (failure.isEmpty())
                    try {
                        for (LogKeys::Key k : ServerRoles::serverKeys(source.conZt())) {
                            k.place = QFileInfo(file).canonicalFilePath();
                            LogKeys::keep(k);
                        }
                    } catch (const AppError &e) {
                        Cli::err(QStringLiteral("操作日志的密钥未能复制（%1），复制的日志在本机无法校验").arg(e.message()));
                    }
                if (!failure.isEmpty())
                    QFile::remove(temp);
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!failure.isEmpty())
        return Cli::fail(failure);
    Cli::out(QStringLiteral("已把数据库复制到 %1：%2").arg(where, done));
    if (config.server)
        Cli::out(QStringLiteral("操作员在服务器上以各自的登录角色登录；其密码须由数据库所有者用 jjgz-cli passwd 设置"
                                "（jjgz-cli server-roles --dir %1 列出各操作员的登录角色）")
                     .arg(QDir::toNativeSeparators(targetDir)));
    return 0;
}

// The server's roles, made or renewed by the owner: the groups of the permissions, each
// operator's login role, the table privileges, the log's key and functions; the sign-in role's
// password when a file gives it. Lists each operator's login role.
int RunServerRoles(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("server-roles"), QStringLiteral("[--dir DIR] [--signin-password-file FILE]"),
                   QStringLiteral("在 PostgreSQL 服务器上建立或更新本数据库的角色：每个权限一个组角色，每个操作员一个登录角色，"
                                  "数据表的权限按操作员的权限授予，操作日志只能由数据库所有者的函数写入。"
                                  "须用数据库所有者的连接（config.ini 中所有者的用户名）运行；旧版本的数据库同时升级"));
    // The owner's connection is the authority here, as for init-db: nobody signs in.
    cmd.withoutSignIn();
    cmd.addDirOption();
    const QCommandLineOption signinFile(QStringLiteral("signin-password-file"),
                                        QStringLiteral("从文件的第一行读取登录角色（各电脑登录前列出操作员所用）的密码"),
                                        QStringLiteral("FILE"));
    cmd.parser.addOption(signinFile);
    if (!cmd.parse(args, 0))
        return cmd.exitCode();
    TdmMain dm;
    if (!cmd.openDatabase(dm))
        return 1;
    if (!dm.isServer())
        return Cli::fail(QStringLiteral("config.ini 所设的数据库不在 PostgreSQL 服务器上，没有服务器角色"));
    QString signinPassword;
    if (cmd.parser.isSet(signinFile) && !Cli::readPasswordFile(cmd.parser.value(signinFile), &signinPassword))
        return 1;
    try {
        const QSqlDatabase db = dm.conZt();
        if (!ServerRoles::isOwner(db))
            return Cli::fail(QStringLiteral("只有数据库的所有者才能建立服务器上的角色：请用所有者的连接（config.ini 中所有者的用户名）"));
        Transaction t(db);
        ServerRoles::install(db);
        if (cmd.parser.isSet(signinFile))
            ServerRoles::setSigninPassword(db, signinPassword);
        t.commit();
        Cli::out(QStringLiteral("登录角色（各电脑登录前所用）：%1").arg(ServerRoles::signinRole(db)));
        Cli::out(CsvLine({QStringLiteral("操作员编码"), QStringLiteral("操作员名称"), QStringLiteral("登录角色"),
                          QStringLiteral("已建立")}));
        for (const ServerRoles::Login &l : ServerRoles::logins(db))
            Cli::out(CsvLine({l.operno, l.opername, l.role, l.exists ? QStringLiteral("是") : QStringLiteral("否")}));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}

// init-db and passwd: creating the delivered database and resetting a password.

#include "app/CliCommands.h"

#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/Operators.h"
#include "store/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QUuid>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Writes one line to stderr as UTF-8. Every failure of both commands ends here, so stdout carries
// only the final success line.
void printError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// Options of the form --name VALUE; the rest are positional arguments.
struct Options {
    QString dir;
    QString passwordFile;
    QStringList positional;
    QString error;
};

// Walks the arguments once. `--dir` and the given file option each take the next argument as their
// value, and a repeated option keeps the last one. Any other word starting with `--` is an error,
// and the first error returns at once. Example: `admin --dir /x` with `--password-file` gives
// positional `[admin]` and dir `/x`. An empty or missing dir falls back to the program's folder.
Options parse(const QStringList &args, const QString &fileOption)
{
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--dir") || a == fileOption) {
            // An option as the last argument has no value to take, so it is reported rather than
            // read past the end.
            if (i + 1 >= args.size()) {
                o.error = QStringLiteral("选项 %1 缺少参数").arg(a);
                return o;
            }
            (a == QLatin1String("--dir") ? o.dir : o.passwordFile) = args[++i];
        } else if (a.startsWith(QLatin1String("--"))) {
            o.error = QStringLiteral("未知选项 %1").arg(a);
            return o;
        } else {
            o.positional << a;
        }
    }
    if (o.dir.isEmpty())
        o.dir = AppPaths::exeDir();
    return o;
}

// First line of the file, without its line end. Passwords never come from the command line,
// where other users could read them.
bool readPasswordFile(const QString &path, QString *password)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("无法读取密码文件 %1（%2）").arg(path, f.errorString()));
        return false;
    }
    // Only the first line is read, and an empty file yields an empty password. Both CR and LF are
    // stripped, so a file with Windows line ends gives the same password.
    QByteArray line = f.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    *password = QString::fromUtf8(line);
    return true;
}

QString readHidden(const char *prompt)
{
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    // If `tcgetattr` fails, stdin is not a terminal and echo is left untouched. Otherwise echo is
    // off only while the line is read, and the old settings come back afterwards. `TCSAFLUSH` also
    // discards anything typed before the prompt.
    termios old{};
    const bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The Enter key was not echoed, so the newline is printed here. This keeps the next prompt or
    // message on its own line.
    std::fprintf(stderr, "\n");
    return QString::fromStdString(line);
}

// The password from the file when one is given, asked for on a terminal, otherwise empty.
bool obtainPassword(const Options &o, const char *prompt, QString *password)
{
    if (!o.passwordFile.isEmpty())
        return readPasswordFile(o.passwordFile, password);
    // A piped or scripted run without a password file gets an empty password and success, not an
    // error.
    if (!isatty(STDIN_FILENO)) {
        password->clear();
        return true;
    }
    const QString first = readHidden(prompt);
    const QString second = readHidden("请再输入一次：");
    // The password is asked twice, and the two entries must match exactly or nothing further is
    // done.
    if (first != second) {
        printError(QStringLiteral("两次输入的密码不一致"));
        return false;
    }
    *password = first;
    return true;
}

// A UUID connection name keeps each instance apart from every other named connection. `open()` is
// not checked here; callers test `db().isOpen()`. `db()` passes false, so it never reopens a
// closed connection.
class ScopedConnection {
public:
    explicit ScopedConnection(const QString &path) : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~ScopedConnection() { QSqlDatabase::removeDatabase(m_name); }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

} // namespace

int RunInitDb(const QStringList &args)
{
    const Options o = parse(args, QStringLiteral("--admin-password-file"));
    // `init-db` takes no positional arguments. Usage errors return 2, while other failures return
    // 1.
    if (!o.error.isEmpty() || !o.positional.isEmpty()) {
        printError(o.error.isEmpty() ? QStringLiteral("用法：jjgz-cli init-db [--dir DIR] [--admin-password-file FILE]")
                                     : o.error);
        return 2;
    }
    const QString target = AppPaths::databaseFileIn(o.dir);
    // An existing database is refused before any password is asked or any folder created.
    if (QFileInfo::exists(target)) {
        printError(QStringLiteral("数据库文件已存在，未做任何改动：%1").arg(QDir::toNativeSeparators(target)));
        return 1;
    }
    QString password;
    if (!obtainPassword(o, "请输入管理员 admin 的初始密码：", &password))
        return 1;
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        printError(QStringLiteral("无法创建文件夹 %1").arg(QFileInfo(target).absolutePath()));
        return 1;
    }

    // Built under a temporary name and renamed into place, so an interrupted run never
    // leaves a half-made database behind, and an existing file is never replaced.
    const QString temp = target + QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // Set only once the schema is fully written. It decides below whether the temporary file is
    // renamed or removed.
    bool ok = false;
    {
        ScopedConnection con(temp);
        QSqlDatabase db = con.db();
        try {
            if (!db.isOpen())
                throw AppError(QStringLiteral("无法创建数据库文件 %1").arg(temp));
            Schema::createDelivered(db, password);
            ok = true;
        } catch (const AppError &e) {
            printError(e.message());
        }
        // The file is closed inside the block, before the connection is removed and before the
        // rename needs it.
        db.close();
    }
    // `QFile::rename` does not overwrite an existing file. A database that appeared while this one
    // was being built therefore stays untouched, and the same message is given as for the early
    // check.
    if (ok && !QFile::rename(temp, target)) {
        printError(QStringLiteral("数据库文件已存在，未做任何改动：%1").arg(QDir::toNativeSeparators(target)));
        ok = false;
    }
    if (!ok) {
        // Any failure, whether in the schema or the rename, deletes the temporary file, so only a
        // complete database ever reaches the target name.
        QFile::remove(temp);
        return 1;
    }
    std::printf("%s\n", QStringLiteral("已创建数据库 %1").arg(QDir::toNativeSeparators(target)).toUtf8().constData());
    return 0;
}

int RunPasswd(const QStringList &args)
{
    const Options o = parse(args, QStringLiteral("--password-file"));
    // Exactly one positional argument is required: the operator whose password is set.
    if (!o.error.isEmpty() || o.positional.size() != 1) {
        printError(o.error.isEmpty() ? QStringLiteral("用法：jjgz-cli passwd OPERATOR [--dir DIR] [--password-file FILE]")
                                     : o.error);
        return 2;
    }
    const QString path = AppPaths::databaseFileIn(o.dir);
    if (!QFileInfo::exists(path)) {
        printError(QStringLiteral("找不到数据库文件 %1").arg(QDir::toNativeSeparators(path)));
        return 1;
    }
    QString password;
    if (!obtainPassword(o, "请输入新密码：", &password))
        return 1;
    ScopedConnection con(path);
    try {
        // The database is checked and upgraded before it is written to. A non-empty result is a
        // refusal and stops the command.
        const QString problem = Schema::checkAndUpgrade(con.db());
        if (!problem.isEmpty())
            throw AppError(problem);
        // A result of 0 is taken to mean no operator has that name, so nothing was changed.
        if (Operators::setPassword(con.db(), o.positional.first(), password) == 0)
            throw AppError(QStringLiteral("没有名为 %1 的操作员").arg(o.positional.first()));
    } catch (const AppError &e) {
        printError(e.message());
        return 1;
    }
    std::printf("%s\n", QStringLiteral("密码修改成功").toUtf8().constData());
    return 0;
}

// jjgz-cli and the operator's rights: every command that reads wages or personal data, or
// changes data, is run by an operator who signs in, is refused without the grant the window
// needs for the same job, and leaves the operator's name in the log. Runs on the server suite
// too (JJGZ_TEST_PG).

#include "app/DemoData.h"
#include "maintenance/BackupArchive.h"
#include "store/AuditLog.h"
#include "store/DatabaseCopy.h"
#include "store/Operators.h"
#include "store/PermissionId.h"
#include "store/Schema.h"
#include "store/Sql.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"

#include <QtTest>

namespace {

using P = PermissionId;

const QString kClerk = QStringLiteral("出纳");
const QString kClerkPassword = QStringLiteral("出纳的密码 1");

QProcessEnvironment environmentOf(const QString &opername, const QString &password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JJGZ_OPERATOR"), opername);
    env.insert(QStringLiteral("JJGZ_PASSWORD"), password);
    return env;
}

// The demo factory (2025-01 calculated, 2025-02 half entered) and a clerk without any grant.
// The test's own connection stays closed while jjgz-cli runs (restore and init want the
// database alone): db() opens it for a moment.
class Factory {
public:
    Factory()
    {
        DemoData::fill(t.db(), {2025, 2});
        Operators::create(t.db(), QStringLiteral("009"), kClerk, kClerkPassword);
        t.dm().CloseDatabase();
    }

    template <typename F> auto onDb(F &&f)
    {
        if (!t.dm().ConnectDatabase())
            qFatal("%s", qPrintable(t.dm().lastConnectError()));
        struct Closer {
            TdmMain &dm;
            ~Closer() { dm.CloseDatabase(); }
        } closer{t.dm()};
        return f(t.db());
    }

    void grant(const QList<P> &ids)
    {
        onDb([&](const QSqlDatabase &db) {
            QList<int> add, withdraw = Roles::granted(db, kClerk);
            for (P id : ids)
                add << RoleId(id);
            Roles::saveGrants(db, kClerk, add, withdraw);
        });
    }

    // Every data table, rows and checksums: what a refused command must leave as it was. The
    // operation log is apart: a sign-in is logged whether or not the command may run.
    QList<DatabaseCopy::TableSum> data()
    {
        return onDb([](const QSqlDatabase &db) { return DatabaseCopy::sums(db, Schema::tableNames()); });
    }

    QList<AuditRecord> log()
    {
        return onDb([](const QSqlDatabase &db) { return AuditLog::list(db, {}); });
    }

    TestDb t;
};

} // namespace

class CliSignInTest : public QObject {
    Q_OBJECT

private slots:
    void everyCommandNeedsItsGrant();
    void signingIn();
    void passwd();
    void newDatabasesNeedNoSignIn();
    void extraArgumentsAreRefused();
};

// The table of the "done when": each command run by a clerk without the grant is refused
// and changes nothing; with the grant (one of them, where several windows do the job) it works.
void CliSignInTest::everyCommandNeedsItsGrant()
{
    Factory f;
    QTemporaryDir out;
    const QString dir = f.t.dir();
    const QString archive = f.onDb([&](const QSqlDatabase &db) {
        return BackupArchive::create(db, out.path(), QDateTime(QDate(2025, 2, 16), QTime(9, 0)));
    });
    {
        QFile csv(out.filePath("rows.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("日期,员工代码,产品规格,工序名称,数量,单价\n2025-02-20,0001,男式衬衫,裁剪,10,\n");
    }
    // An order of one bundle to print tickets of.
    f.onDb([](const QSqlDatabase &db) {
        SqlQuery::run(db, "insert into jjorder(orderno, gzcode, dt) values('SC001', '0001', '2025-02-01 00:00:00')");
        // The demo's own orders hold the first bundle ids.
        SqlQuery::run(db, "insert into jjbundle(id, orderno, bundleno, sl)"
                          " select coalesce(max(id), 0) + 1, 'SC001', 1, 20 from jjbundle");
        return 0;
    });
    const QProcessEnvironment clerk = environmentOf(kClerk, kClerkPassword);
    const auto check = [&](const QStringList &command, const QList<P> &grants, const char *refusal) {
        const QStringList args = command + QStringList{"--dir", dir};
        const QString what = command.join(' ');
        f.grant({});
        const auto before = f.data();
        Cli::Result r = Cli::run(args, clerk);
        QVERIFY2(r.exitCode == 1 && r.err.contains(QString::fromUtf8(refusal)) && r.out.isEmpty(),
                 qPrintable(what + ": " + QString::number(r.exitCode) + " " + r.err));
        QVERIFY2(f.data() == before, qPrintable(what + " changed the data"));

        f.grant(grants);
        r = Cli::run(args, clerk);
        QVERIFY2(r.exitCode == 0 && !r.err.contains("ERROR"),
                 qPrintable(what + ": " + QString::number(r.exitCode) + " " + r.err));
    };
    const struct {
        QStringList args;
        QList<P> grants;
        const char *refusal; // in the error when refused
    } commands[] = {
        {{"migrate", "--to", out.filePath("copy")}, {P::Backup}, "没有“数据备份”的权限"},
        {{"eval", "TAX(50000)"}, {P::TaxRates}, "没有“个人所得税税率表”的权限"},
        {{"formulas"}, {P::WageFormulas}, "没有“计算公式定义”的权限"},
        {{"taxtable"}, {P::TaxRates}, "没有“个人所得税税率表”的权限"},
        {{"calc", "2025-02"}, {P::WageEntry}, "没有“工资数据录入”的权限"},
        {{"sheet", "2025-01"}, {P::WageQuery}, "没有“工资数据查询”或“工资数据录入”或“计件数据查询”的权限"},
        {{"regenerate", "2025-02"}, {P::WageEntry}, "没有“工资数据录入”的权限"},
        {{"backup", "--to", out.path()}, {P::Backup}, "没有“数据备份”的权限"},
        {{"summary", "--from", "2025-01-01", "--to", "2025-01-31", "--by", "worker"},
         {P::PieceSummary},
         "没有“计件数据汇总”的权限"},
        {{"import", out.filePath("rows.csv")}, {P::PieceEntry}, "没有“计件数据录入”的权限"},
        {{"statement", "2025-01", "--worker", "0001", "--pdf", out.filePath("s.pdf")},
         {P::PieceEntry},
         "没有“计件数据录入”或“计件数据查询”或“工资数据录入”或“工资数据查询”的权限"},
        {{"payslips", "2025-01", "--pdf", out.filePath("p.pdf")}, {P::PieceQuery}, "没有“计件数据查询”的权限"},
        // 工资表 prints from a wage window: its own grant and one that opens the window.
        {{"paysheet", "2025-01", "--pdf", out.filePath("q.pdf")},
         {P::PieceSummary, P::WageQuery},
         "没有“计件数据汇总”的权限"},
        {{"wagesum", "2025-01"}, {P::WageSummary}, "没有“工资数据汇总”的权限"},
        {{"carry", "2025-01", "2025-02", "--overwrite"}, {P::NextMonth}, "没有“结转下月”的权限"},
        {{"months"}, {P::CloseMonth}, "没有“工资月份结账”的权限"},
        {{"close", "2025-01"}, {P::CloseMonth}, "没有“工资月份结账”的权限"},
        {{"bankfile", "2025-01", "--item", "实发工资", "--out", out.filePath("bank.xlsx"), "--skip-bad"},
         {P::BankFile},
         "没有“银行代发文件”的权限"},
        {{"workers", "--check"}, {P::Workers}, "没有“员工名册”的权限"},
        {{"audit", "--verify"}, {P::OperationLog}, "没有“操作日志”的权限"},
        {{"passwd", "录入员", "--password-file", out.filePath("rows.csv")}, {P::Operators}, "没有“操作员管理”的权限"},
        {{"params"}, {P::WageParams}, "没有“工资参数”的权限"},
        {{"params", "set", "最低工资标准", "2700", "--from", "2025-03-01"}, {P::WageParams}, "没有“工资参数”的权限"},
        {{"minwage", "2025-01", "--item", "实发工资"}, {P::MinimumWage}, "没有“最低工资检查”的权限"},
        {{"payslips", "2025-01", "--split", out.filePath("slips"), "--password-rule", "none"},
         {P::PieceQuery},
         "没有“计件数据查询”的权限"},
        {{"taxfile", "2025-01", "--out", out.filePath("tax.xls"), "--skip-bad"}, {P::TaxFile}, "没有“个税申报文件”的权限"},
        {{"taxpersons", "--out", out.filePath("persons.xls"), "--all", "--skip-bad"},
         {P::TaxFile},
         "没有“个税申报文件”的权限"},
        {{"taxyear", "2025"}, {P::TaxYear}, "没有“年度收入纳税明细”的权限"},
        {{"chart", "daily", "--from", "2025-01-01", "--to", "2025-01-31", "--png", out.filePath("c.png")},
         {P::Dashboard},
         "没有“生产看板”的权限"},
        {{"prices", "--spec", "0001", "--process", "01"}, {P::Processes}, "没有“计件工序设置”的权限"},
        {{"reprice", "--spec", "0001", "--process", "01", "--from", "2025-02-01", "--to", "2025-02-28", "--price",
          "0.85", "--dry-run"},
         {P::Reprice},
         "没有“工价调整”的权限"},
        {{"order", "add", "S1", "--spec", "0001", "--total", "100", "--per", "20"}, {P::Orders}, "没有“生产单”的权限"},
        {{"order", "list"}, {P::Orders}, "没有“生产单”的权限"},
        {{"order", "show", "S1"}, {P::Orders}, "没有“生产单”的权限"},
        {{"teams"}, {P::Teams}, "没有“班组设置”的权限"},
        {{"teams", "add", "T1", "--name", "裁剪一组", "--members", "0001"}, {P::Teams}, "没有“班组设置”的权限"},
        {{"scan", "--date", "2025-02-20"}, {P::Scan}, "没有“扫码录入”的权限"},
        {{"tickets", "SC001", "--pdf", out.filePath("tickets.pdf")}, {P::Orders}, "没有“生产单”的权限"},
        {{"cards", "--worker", "0001", "--pdf", out.filePath("cards.pdf")}, {P::Orders}, "没有“生产单”的权限"},
        {{"cards", "--team", "T1", "--pdf", out.filePath("teamcards.pdf")}, {P::Orders}, "没有“生产单”的权限"},
    };
    for (const auto &c : commands) {
        check(c.args, c.grants, c.refusal);
        if (QTest::currentTestFailed())
            return;
    }
    // The pay sheet needs both: its own grant alone opens no wage window.
    f.grant({P::PieceSummary});
    QCOMPARE(Cli::run({"paysheet", "2025-01", "--pdf", out.filePath("q.pdf"), "--dir", dir}, clerk).err,
             QString("ERROR: 操作员“出纳”没有“工资数据录入”或“工资数据查询”或“计件数据查询”的权限\n"));

    // Reopening is the administrator's alone, whatever is granted.
    f.grant({P::CloseMonth, P::WageEntry, P::NextMonth});
    Cli::Result r = Cli::run({"reopen", "2025-01", "--reason", "补发", "--dir", dir}, clerk);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("只有系统管理员才能反结账"), qPrintable(r.err));
    r = Cli::run({"reopen", "2025-01", "--reason", "补发", "--dir", dir}, environmentOf("admin", QString()));
    QCOMPARE(r.err, QString());

    // Last, as they replace or clear the data.
    check({"restore", archive}, {P::Restore}, "没有“数据恢复”的权限");
    if (QTest::currentTestFailed())
        return;
    check({"init", "piecework"}, {P::DataInit}, "没有“数据初始化”的权限");
}

void CliSignInTest::signingIn()
{
    Factory f;
    f.grant({P::WageEntry});
    const QStringList calc{"calc", "2025-02", "--dir", f.t.dir()};
    QTemporaryDir files;
    const QString right = files.filePath("right"), wrong = files.filePath("wrong");
    for (const auto &[path, text] : {std::pair{right, kClerkPassword}, std::pair{wrong, QStringLiteral("猜的")}}) {
        QFile pw(path);
        QVERIFY(pw.open(QIODevice::WriteOnly));
        pw.write(text.toUtf8() + "\n");
    }
    QProcessEnvironment none = QProcessEnvironment::systemEnvironment();
    none.remove("JJGZ_OPERATOR");
    none.remove("JJGZ_PASSWORD");
    const QProcessEnvironment badPassword = environmentOf(kClerk, "猜的");
    const struct {
        const char *name;
        QStringList extra;
        QProcessEnvironment env;
        int exitCode;
        const char *error; // empty: none
    } cases[] = {
        {"nobody named",
         {},
         none,
         1,
         "此命令须由操作员登录后运行：请用 --operator NAME 或环境变量 JJGZ_OPERATOR 指明操作员"},
        {"no password without a terminal",
         {"--operator", kClerk},
         none,
         1,
         "没有操作员“出纳”的密码：请在终端上运行，或用 --password-file FILE 或环境变量 JJGZ_PASSWORD 给出"},
        {"unknown operator", {"--operator", "张三"}, badPassword, 1, "没有名为“张三”的操作员"},
        {"wrong password", {}, badPassword, 1, "操作员“出纳”的密码不正确"},
        {"wrong password file", {"--operator", kClerk, "--password-file", wrong}, none, 1, "操作员“出纳”的密码不正确"},
        {"password file", {"--operator", kClerk, "--password-file", right}, none, 0, ""},
        // The option wins over the environment, as the file over JJGZ_PASSWORD.
        {"--operator over JJGZ_OPERATOR", {"--operator", kClerk}, environmentOf("admin", kClerkPassword), 0, ""},
        {"--password-file over JJGZ_PASSWORD", {"--password-file", right}, badPassword, 0, ""},
        {"environment alone", {}, environmentOf(kClerk, kClerkPassword), 0, ""},
    };
    for (const auto &c : cases) {
        const Cli::Result r = Cli::run(calc + c.extra, c.env);
        QVERIFY2(r.exitCode == c.exitCode, qPrintable(QString(c.name) + ": " + r.err));
        if (*c.error)
            QCOMPARE(r.err, QStringLiteral("ERROR: ") + QString::fromUtf8(c.error) + "\n");
    }
    // A failed sign-in is logged with the command; what the command does, under the operator
    // who signed in.
    const QList<AuditRecord> log = f.log();
    const auto count = [&](const char *kind, const QString &who) {
        return std::count_if(log.cbegin(), log.cend(), [&](const AuditRecord &r) {
            return r.kind == QLatin1String(kind) && r.opername == who && r.detail == "jjgz-cli calc";
        });
    };
    QCOMPARE(int(count("signin-failed", kClerk)), 2);
    QCOMPARE(int(count("signin", kClerk)), 0); // a sign-in that works writes nothing of its own
    QCOMPARE(log.last().kind, QString("wage-calc"));
    QCOMPARE(log.last().opername, kClerk);
}

// Changing one's own password needs 修改密码, another's 操作员管理, admin's only admin; a
// forgotten one is reset without signing in by the owner of the database.
void CliSignInTest::passwd()
{
    Factory f;
    QTemporaryDir files;
    const QString newPassword = files.filePath("new");
    {
        QFile pw(newPassword);
        QVERIFY(pw.open(QIODevice::WriteOnly));
        pw.write("新密码\n");
    }
    const QStringList where{"--dir", f.t.dir(), "--password-file", newPassword};
    const QProcessEnvironment clerk = environmentOf(kClerk, kClerkPassword);

    Cli::Result r = Cli::run(QStringList{"passwd", kClerk} + where, clerk);
    QCOMPARE(r.err, QString("ERROR: 操作员“出纳”没有“修改密码”的权限\n"));
    f.grant({P::OwnPassword, P::Operators});
    r = Cli::run(QStringList{"passwd", "ADMIN"} + where, clerk);
    QCOMPARE(r.err, QString("ERROR: 管理员 admin 的密码只有 admin 自己能修改\n"));
    QCOMPARE(Cli::run(QStringList{"passwd", "录入员"} + where, clerk).exitCode, 0);
    QCOMPARE(Cli::run(QStringList{"passwd", kClerk} + where, clerk).exitCode, 0);
    QCOMPARE(Cli::run(QStringList{"months", "--dir", f.t.dir()}, clerk).exitCode, 1); // the old password is gone
    f.onDb([&](const QSqlDatabase &db) {
        QVERIFY(!Operators::signInByName(db, kClerk, "新密码", QString()).isEmpty());
        QVERIFY(!Operators::signInByName(db, "录入员", "新密码", QString()).isEmpty());
    });

    // Nobody signed in: the recovery of a forgotten password, for whoever owns the database
    // (the test's own files, or the test's role on the server, which made the schema).
    QProcessEnvironment none = QProcessEnvironment::systemEnvironment();
    none.remove("JJGZ_OPERATOR");
    none.remove("JJGZ_PASSWORD");
    r = Cli::run(QStringList{"passwd", "admin"} + where, none);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    const AuditRecord last = f.log().last();
    QCOMPARE(last.kind, QString("password"));
    QCOMPARE(last.object, QString("admin"));
    QVERIFY(!last.opername.isEmpty());
}

void CliSignInTest::newDatabasesNeedNoSignIn()
{
    QTemporaryDir dir;
    QProcessEnvironment none = QProcessEnvironment::systemEnvironment();
    none.remove("JJGZ_OPERATOR");
    none.remove("JJGZ_PASSWORD");
    QCOMPARE(Cli::run({"--version"}, none).exitCode, 0);
    QCOMPARE(Cli::run({"--help"}, none).exitCode, 0);
    QCOMPARE(Cli::run({"init-db", "--dir", dir.filePath("a")}, none).exitCode, 0);
    const Cli::Result help = Cli::run({"init-db", "--help"}, none);
    QVERIFY(!help.out.contains("--operator"));
    // Only a file of its own, not the server of the suite: demo makes an SQLite file.
    QCOMPARE(Cli::run({"demo", "--dir", dir.filePath("b"), "2025-02"}, none).exitCode, 0);
}

QTEST_GUILESS_MAIN(CliSignInTest)
#include "tst_clisignin.moc"

// A word too many is a usage error before anything is opened or anyone signs in.
void CliSignInTest::extraArgumentsAreRefused()
{
    QTemporaryDir empty;
    const QList<QStringList> commands = {
        {"audit", "x"},           {"backup", "x"},           {"summary", "x"},
        {"order", "show", "S1", "x"}, {"tickets", "S1", "x"}, {"teams", "add", "T1", "x"},
        {"params", "set", "最低工资标准", "2700", "x"}, {"chart", "daily", "x"}, {"taxpersons", "x"},
        {"scan", "x"},            {"cards", "x"},            {"prices", "x"},
    };
    for (const QStringList &command : commands) {
        const Cli::Result r = Cli::run(command + QStringList{"--dir", empty.path()}, environmentOf("nobody", "x"));
        QVERIFY2(r.exitCode == 2 && r.err.startsWith(QStringLiteral("ERROR: 多余的参数 x\n")),
                 qPrintable(command.join(' ') + ": " + QString::number(r.exitCode) + " " + r.err));
    }
}

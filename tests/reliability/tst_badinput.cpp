// What users type and what files hold, fed to every command of jjgz-cli and to the core services
// behind the forms: quotes and %/_, 10,000-character texts, control characters, numbers that are
// not numbers or too big, dates out of range, malformed formulas, damaged and hostile archives,
// foreign, damaged and newer database files. Each is refused with a clear message, or handled,
// and a refusal leaves the database exactly as it was (the file, byte for byte).

#include "app/MainDM.h"
#include "maintenance/BackupArchive.h"
#include "masterdata/CodeTable.h"
#include "masterdata/ProcessCatalogue.h"
#include "masterdata/WorkerRoster.h"
#include "piecework/PieceworkRecords.h"
#include "store/AppError.h"
#include "store/Operators.h"
#include "store/Sql.h"
#include "tests/reliability/ReliabilityFixture.h"
#include "wages/FormulaCheck.h"
#include "wages/Formulas.h"
#include "wages/MonthCarry.h"
#include "wages/WageItems.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <zip.h>

namespace {

// This text of 10,000 identical CJK characters serves as the over-long input throughout. Case
// labels replace anything longer than 40 characters with a description.
const QString kLong = QString(10000, QChar(u'长'));
// Tab, line feed, carriage return and three other control bytes, embedded between letters.
const QString kControl = QStringLiteral("a\tb\nc\rd\x01\x1f\x7f");
// Single and double quotes for SQL quoting, and % and _ as the wildcards of SQL LIKE.
const QString kQuotes = QStringLiteral("O'Brien \"引号\" 50%_折");
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// What an input led to: exit code 0 handled, 1 refused, 2 refused as a wrong argument (the
// command line); the message, without "ERROR: ".
struct Outcome {
    // 0 means handled, 1 or 2 means refused. Any other value fails in everyInput.
    int exit = 0;
    // For a non-zero exit, this is the first line after "ERROR: " or a "(no ..." marker. For exit
    // 0, it is the trimmed standard error.
    QString message;
    // The command's standard output, which some after checks parse.
    QString out;
};

// One application folder per case, with the seeded database.
class Ctx {
public:
    // The connection is opened only on first use, so cases that only run the command line never
    // hold the database open.
    Ctx(const QString &dir) : dir(dir) {}
    QString dir;
    QString db() const { return Rel::databaseIn(dir); }
    QSqlDatabase conn()
    {
        if (!m_dm) {
            m_dm = std::make_unique<TdmMain>();
            // qFatal aborts the whole test run, because a seed copy that does not open makes every
            // later case meaningless.
            if (!m_dm->ConnectDatabaseFile(db()))
                qFatal("the seed does not open: %s", qPrintable(m_dm->lastConnectError()));
        }
        return m_dm->conZt();
    }
    // Destroying the data module releases the file so everyInput can compare its bytes and delete
    // the case folder.
    void close() { m_dm.reset(); }
    QVariant scalar(const QString &sql) { return SqlQuery(conn(), sql).scalar(); }

private:
    std::unique_ptr<TdmMain> m_dm;
};

// A non-zero exit without an "ERROR: " line gets a "(no ...)" marker, which everyInput treats as a
// refusal without the right words.
Outcome cli(const QStringList &args)
{
    const Rel::Run r = Rel::run(Cli::path(), args);
    QString message = r.err.trimmed();
    if (r.exitCode != 0 && message.startsWith("ERROR: "))
        message = message.mid(7).section('\n', 0, 0);
    else if (r.exitCode != 0)
        message = "(no \"ERROR: \" line) " + message;
    return {r.exitCode, message, r.out};
}

// calc that saved the month and named the formulas that failed (exit 3): handled.
Outcome calcSaved(const QStringList &args)
{
    // Exit 3 counts as handled only when the message names the f2 formula "f1+" stored by
    // initTestCase. Any other exit 3 fails.
    Outcome o = cli(args);
    if (o.exit == 3 && o.message.contains(QStringLiteral("以下公式计算失败：\n津贴 = f1+：")))
        o.exit = 0;
    return o;
}

// A core check: its refusal text, or handled.
Outcome refusal(const QString &text)
{
    // Empty text from a core check means it accepted the input.
    return {text.isEmpty() ? 0 : 1, text, {}};
}

// A core call: the text of what it throws, or handled.
Outcome attempt(const std::function<void()> &f)
{
    // Only AppError becomes a refusal. A normal return is an Outcome with exit 0.
    try {
        f();
    } catch (const AppError &e) {
        return {1, e.message(), {}};
    }
    return {};
}

enum class Expect { Refused, Handled };

// One input with its expected result.
struct Case {
    QString what; // the input, as the results table names it
    Expect expect;
    // Used as a regular expression: "." accepts any non-empty message and "" accepts any message.
    // The refused branch separately requires a non-empty message.
    QString words; // Refused: the message matches this; Handled: empty
    // Runs the input against the case's folder and reports what happened.
    std::function<Outcome(Ctx &)> run;
    // Handled: what else must hold afterwards (empty text when it does); none: nothing changed.
    std::function<QString(Ctx &, const Outcome &)> after = {};
};

Case refused(const QString &what, const QString &words, std::function<Outcome(Ctx &)> run)
{
    return {what, Expect::Refused, words, std::move(run)};
}

Case handled(const QString &what, std::function<Outcome(Ctx &)> run,
             std::function<QString(Ctx &, const Outcome &)> after = {})
{
    return {what, Expect::Handled, QString(), std::move(run), std::move(after)};
}

// Entry names are stored exactly as given, so paths like "../../evil.txt" reach the archive
// unchanged.
void zipFile(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    for (const auto &entry : entries) {
        // Each entry's bytes are copied into a malloc buffer with at least one byte, so an empty
        // entry never calls malloc(0). The last argument 1 hands the buffer to libzip to free.
        void *copy = malloc(size_t(qMax<qsizetype>(entry.second.size(), 1)));
        memcpy(copy, entry.second.constData(), size_t(entry.second.size()));
        zip_source_t *source = zip_source_buffer(za, copy, zip_uint64_t(entry.second.size()), 1);
        zip_file_add(za, entry.first.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    }
    // The entries are written only by zip_close. Failure aborts the run, since a case without its
    // archive cannot be judged.
    if (zip_close(za) < 0)
        qFatal("cannot write %s", qPrintable(path));
}

// The defaults name the seeded spec and its first process in the "[code]name" form the piece-work
// entry takes.
PieceworkEntry entry(const QString &worker, const QString &spec = "[0001]男式衬衫",
                     const QString &process = "[01]工序1")
{
    return {worker, spec, process};
}

// A piece-work record for worker 0001, process 01 of spec 0001 on 2015-01-20. Its amount comes
// from PieceworkRecords::amount, so overflowing price × quantity reaches the service as computed.
PieceworkRow piece(double price, double sl)
{
    PieceworkRow row;
    row.dt = QDate(2015, 1, 20);
    row.wkcode = "0001";
    row.gzcode = "0001";
    row.gxcode = "01";
    row.price = price;
    row.sl = sl;
    row.je = PieceworkRecords::amount(price, sl);
    return row;
}

// A worker in department 001, which exists in every seed.
WorkerRow worker(const QString &code, const QString &name)
{
    WorkerRow w;
    w.wkcode = code;
    w.wkname = name;
    w.bmcode = "001";
    return w;
}

// Checks a candidate formula for f3 against the items and formulas currently in the case's
// database. Returns FindingsText, or empty when nothing was found.
QString formulaFindings(const QString &gs, const QString &con, Ctx &c)
{
    FormulaRow row;
    row.fname = "f3";
    row.gs = gs;
    row.con = con;
    const QList<FormulaFinding> f = CheckFormula(row, WageItems::list(c.conn()), Formulas::list(c.conn()));
    return f.isEmpty() ? QString() : FindingsText(f);
}

} // namespace

class TestBadInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyInput();

private:
    QList<Case> cases();
    // A folder holding a database file made from the seed by change.
    QString badFolder(const QString &name, const std::function<void(const QString &file)> &change);

    // Holds the seed, the archive, the bad database folders and the per-case folders, all removed
    // when the test object goes away.
    QTemporaryDir m_work;
    QString m_seed;
    QString m_archive;
    // Built once in initTestCase and read by the cases that use a bad file in place or put it into
    // an archive.
    QMap<QString, QString> m_folders; // bad database folders by name
    // One line per case, printed by cleanupTestCase after the summary line is put in front.
    QStringList m_table;
};

// The folder starts as a fresh seed copy and change then alters its database file. The folder is
// recorded under name, and a later call with the same name replaces the entry.
QString TestBadInput::badFolder(const QString &name, const std::function<void(const QString &file)> &change)
{
    const QString dir = m_work.filePath("db-" + name);
    Rel::resetAppDir(dir, m_seed);
    change(Rel::databaseIn(dir));
    return m_folders[name] = dir;
}

// The seed has 20 workers. The calc cases depend on this count.
void TestBadInput::initTestCase()
{
    m_seed = m_work.filePath("seed.mdb");
    Rel::makeWageDatabase(m_seed, 20);
    {
        // Formulas as files from elsewhere might hold them.
        TdmMain dm;
        QVERIFY(dm.ConnectDatabaseFile(m_seed));
        int xh = 10;
        // Five broken or odd formulas are stored for f2 with xh 10 to 14. They are part of the
        // seed and archive, so every case folder starts with them.
        for (const QString &gs : {QString("f1+"), QString(5000, '(') + "1", QString("f99*2"), kControl, kQuotes})
            SqlQuery(dm.conZt(),
                     "insert into gzgs(xh, fname, gs, gsdesc, con, condesc) values(:xh, 'f2', :gs, '', '', '')")
                .bind(":xh", xh++)
                .bind(":gs", gs)
                .exec();
        // The archive is made after the formulas were added, so a restore brings them back as
        // well.
        m_archive = BackupArchive::create(dm.conZt(), m_work.path(), QDateTime::currentDateTime());
    }

    badFolder("missing", [](const QString &f) { QFile::remove(f); });
    badFolder("empty", [](const QString &f) { Rel::writeFile(f, QByteArray()); });
    badFolder("text", [](const QString &f) { Rel::writeFile(f, QByteArray("工资表,张三,1000\n").repeated(300)); });
    // A folder now stands where the database file should be.
    badFolder("directory", [](const QString &f) {
        QFile::remove(f);
        QDir().mkpath(f);
    });
    badFolder("foreign", [](const QString &f) {
        QFile::remove(f);
        const QString name = "foreign";
        {
            // A QSQLITE connection of its own. The inner scope destroys the QSqlDatabase handle
            // before removeDatabase, which Qt requires.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(f);
            db.open();
            QSqlQuery(db).exec("create table kunden(id integer, name text)");
            QSqlQuery(db).exec("insert into kunden values(1, 'Müller')");
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    badFolder("truncated", [](const QString &f) {
        const QByteArray bytes = Rel::readFile(f);
        // Only the first half of the file's bytes is kept.
        Rel::writeFile(f, bytes.left(bytes.size() / 2));
    });
    badFolder("newer", [](const QString &f) {
        TdmMain dm;
        dm.ConnectDatabaseFile(f);
        // The user_version is raised above what the program writes, so the file looks like it came
        // from a newer schema.
        SqlQuery::run(dm.conZt(), "pragma user_version = 99");
    });
    badFolder("damaged wages", [](const QString &f) {
        // The page of the wage records overwritten, as a bad disk sector would.
        int page = 0, size = 0;
        {
            TdmMain dm;
            dm.ConnectDatabaseFile(f);
            // rootpage is the 1-based page number of the gzdata table, which is why the byte
            // offset is (page - 1) * size. For example, page 5 with a size of 4096 starts at byte
            // 16384.
            page = SqlQuery(dm.conZt(), "select rootpage from sqlite_master where name = 'gzdata'").scalar().toInt();
            size = SqlQuery(dm.conZt(), "pragma page_size").scalar().toInt();
        }
        QByteArray bytes = Rel::readFile(f);
        // The whole page is overwritten with one repeated byte, keeping the file length.
        bytes.replace(qsizetype(page - 1) * size, size, QByteArray(size, '\xA5'));
        Rel::writeFile(f, bytes);
    });
    badFolder("wal", [](const QString &f) {
        // Left in write-ahead mode by another tool, with its last writes still in the -wal file.
        const QString name = "wal";
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(f);
            db.open();
            QSqlQuery(db).exec("pragma journal_mode = wal");
            // The value written here is what the WAL case later expects to survive a calc.
            QSqlQuery(db).exec("update params set pvalue = '写在WAL中' where pid = 8");
            // The connection is kept from checkpointing on close by copying the files while open.
            QFile::copy(f, f + ".keep");
            QFile::copy(f + "-wal", f + ".keep-wal");
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        // The closed file is swapped for the copies taken while the connection was open, so the
        // database and its -wal file are back in the state where the update is still in the log.
        QFile::remove(f);
        QFile::rename(f + ".keep", f);
        QFile::rename(f + ".keep-wal", f + "-wal");
    });
}

void TestBadInput::cleanupTestCase()
{
    // The table is printed even when everyInput failed, so every case's outcome is visible.
    qInfo("%s", qPrintable("\n" + m_table.join('\n')));
}

// The run lambdas capture by value because they run after this function has returned. Only the
// helper lambdas used while building capture list by reference.
QList<Case> TestBadInput::cases()
{
    const QString dirArg = "--dir";
    QList<Case> list;
    // Every month case is a refusal that must mention the month or the YYYY-MM form. more adds the
    // options a command needs so that only the month is wrong.
    auto month = [&](const QString &command, const QString &value, const QStringList &more = {}) {
        list << refused(QString("%1 %2").arg(command, value.size() > 40 ? "10,000 characters" : value), "月份|YYYY-MM",
                        [=](Ctx &c) {
                            return cli(QStringList{command, value} + more + QStringList{"--dir", c.dir});
                        });
    };

    // Months: the forms a clerk mistypes, and what is not a month at all.
    for (const QString &m : {QString("2015-13"), QString("2015-00"), QString("0000-01"), QString("2015-1"),
                             QString("２０１５-０１"), QString("2015-01'; drop table gzdata; --"), kLong})
        month("calc", m);
    month("sheet", "abcd-01");
    month("regenerate", "2015/01");
    month("wagesum", "9999-99");
    month("payslips", "15-01", {"--pdf", "/tmp/x.pdf"});
    month("paysheet", "2015-01-01", {"--pdf", "/tmp/x.pdf"});
    list << refused("statement 2015-02-30", "月份", [](Ctx &c) {
        return cli({"statement", "2015-02-30", "--all", "--pdf", c.dir + "/s.pdf", "--dir", c.dir});
    });
    list << refused("calc without a month", "缺少", [](Ctx &c) { return cli({"calc", "--dir", c.dir}); });

    // Carry-forward.
    list << refused("carry into the same month", "同一个月", [](Ctx &c) {
        return cli({"carry", "2015-01", "2015-01", "--overwrite", "--dir", c.dir});
    });
    list << refused("carry from a month without records", "没有工资数据", [](Ctx &c) {
        return cli({"carry", "2016-05", "2016-06", "--dir", c.dir});
    });
    list << refused("carry onto a month with records, no --overwrite", "已存在", [](Ctx &c) {
        return cli({"carry", "2014-12", "2015-01", "--dir", c.dir});
    });
    list << refused("carry to 10000-01", "月份", [](Ctx &c) {
        return cli({"carry", "2014-12", "10000-01", "--dir", c.dir});
    });
    list << refused("carry (core) month 0", "无效的工资月份", [](Ctx &c) {
        return attempt([&] { MonthCarry::carry(c.conn(), {2014, 12}, {2015, 0}, true, 0); });
    });
    list << refused("carry (core) year 0", "无效的工资月份", [](Ctx &c) {
        return refusal(MonthCarry::refusal(c.conn(), {0, 12}, {2015, 1}, true));
    });

    // Piece-work summary: dates and codes.
    const QStringList period{"--from", "2015-01-01", "--to", "2015-01-31"};
    list << refused("summary --from 2015-02-30", "日期", [](Ctx &c) {
        return cli({"summary", "--from", "2015-02-30", "--to", "2015-03-01", "--by", "date", "--dir", c.dir});
    });
    list << refused("summary --to 99999-01-01", "日期", [](Ctx &c) {
        return cli({"summary", "--from", "2015-01-01", "--to", "99999-01-01", "--by", "date", "--dir", c.dir});
    });
    list << refused("summary --by \"worker; drop table jjdata\"", "汇总方式", [=](Ctx &c) {
        return cli(QStringList{"summary"} + period + QStringList{"--by", "worker; drop table jjdata", "--dir", c.dir});
    });
    // The worker code must be bound as a value, never pasted into the SQL. The after check accepts
    // only output with a single line break, that is the title with no data rows.
    for (const QString &code : {QString("%' or '1'='1"), QString("_"), kLong, kControl})
        list << handled(
            QString("summary --worker %1").arg(code.size() > 40 ? "10,000 characters" : code),
            [=](Ctx &c) {
                return cli(QStringList{"summary"} + period +
                           QStringList{"--by", "worker", "--worker", code, "--dir", c.dir});
            },
            [](Ctx &, const Outcome &o) {
                // Bound, not pasted: no worker has such a code, so the title line only.
                return o.out.count('\n') == 1 ? QString() : "rows for a code nobody has: " + o.out;
            });
    // A reversed period is not refused. With no after check, the database must still match the
    // seed byte for byte.
    list << handled("summary --to before --from", [=](Ctx &c) {
        return cli({"summary", "--from", "2015-02-01", "--to", "2015-01-01", "--by", "date", "--dir", c.dir});
    });

    // Passwords and operators.
    list << refused("passwd for nobody", "没有名为", [](Ctx &c) {
        return cli({"passwd", "不存在的人", "--dir", c.dir});
    });
    list << refused("passwd \"admin' or '1'='1\"", "没有名为", [](Ctx &c) {
        return cli({"passwd", "admin' or '1'='1", "--dir", c.dir});
    });
    list << refused("passwd --password-file missing", "无法读取", [](Ctx &c) {
        return cli({"passwd", "admin", "--password-file", c.dir + "/none", "--dir", c.dir});
    });
    list << handled(
        "passwd: a 10,000-character password with control characters",
        [](Ctx &c) {
            // The password is the long text plus "a", a tab and "b", followed by a line break. The
            // after check signs in without the final line break, so it expects the command to drop
            // it.
            Rel::writeFile(c.dir + "/pw", (kLong + kControl.left(3)).toUtf8() + "\n");
            return cli({"passwd", "admin", "--password-file", c.dir + "/pw", "--dir", c.dir});
        },
        [](Ctx &c, const Outcome &) -> QString {
            const QString operno = c.scalar("select operno from operator where opername = 'admin'").toString();
            if (!Operators::checkPassword(c.conn(), operno, kLong + kControl.left(3)))
                return "the password does not sign in";
            // The stored value must not contain the typed characters, or the password was kept as
            // typed.
            return c.scalar("select pwd from operator where opername = 'admin'").toString().contains(QChar(u'长'))
                       ? "the password is stored in the clear"
                       : QString();
        });
    list << refused("init-db over an existing database", "已存在", [](Ctx &c) {
        return cli({"init-db", "--dir", c.dir});
    });
    // With empty words, any non-empty refusal message is accepted, as long as the database stays
    // the same.
    list << refused("init-db into a file", "", [](Ctx &c) {
        Rel::writeFile(c.dir + "/plain", "x");
        return cli({"init-db", "--dir", c.dir + "/plain"});
    });

    // Formulas from the command line and stored ones.
    for (const QString &gs : {QString("f1+"), QString(10000, '(') + "1", QString("1/0"), kControl, QString("'abc"),
                              QString("f1 f2"), QString("1e309"), QString("")})
        list << refused(QString("eval %1").arg(gs.size() > 40 ? "10,000 open brackets" : gs), ".", [=](Ctx &) {
            return cli({"eval", gs});
        });
    list << handled(
        "eval 10,000 additions",
        [](Ctx &) {
            // The sum of 10,000 ones must print exactly 10000.
            QStringList ones(10000, "1");
            return cli({"eval", ones.join('+')});
        },
        [](Ctx &, const Outcome &o) { return o.out.trimmed() == "10000" ? QString() : "gave " + o.out; });
    list << refused("eval --var f1=abc", "NAME=数字", [](Ctx &) { return cli({"eval", "--var", "f1=abc", "f1"}); });
    list << refused("eval --var f1=1e999", "NAME=数字", [](Ctx &) { return cli({"eval", "--var", "f1=1e999", "f1"}); });
    list << refused("formulas: stored formulas that cannot work", "语法错误", [](Ctx &c) {
        Outcome o = cli({"formulas", "--dir", c.dir});
        // The listing exits non-zero when it finds problems, so a refusal still needs exit 1 or 2
        // along with the words.
        o.message = o.out; // the findings are the listing itself
        return o;
    });
    list << handled(
        "calc with formulas that cannot work",
        [](Ctx &c) {
            return calcSaved({"calc", "2015-01", "--dir", c.dir});
        },
        [](Ctx &c, const Outcome &) {
            // f2's first formula is broken (emptied, and said so); f3 = f1 + f2 is calculated.
            return c.scalar("select count(*) from gzdata where xyear = 2015 and xmonth = 1 and f3 > 0").toInt() == 20
                       ? QString()
                       : "the month is not calculated";
        });
    for (const auto &[gs, con] : {std::pair{QString("f1+"), QString()},
                                  {QString(10000, '(') + "1", QString()},
                                  {QString("f99*2"), QString()},
                                  {kControl, QString()},
                                  {QString("f1"), QString("f1>")},
                                  {QString("f1"), kQuotes}})
        list << refused(
            QString("formula check: %1 / condition %2").arg(gs.size() > 40 ? "10,000 open brackets" : gs, con),
            "第\\d+个字符有错|既不是工资项目", [=](Ctx &c) { return refusal(formulaFindings(gs, con, c)); });
    list << refused("formula: blanks only", "公式不能为空", [](Ctx &c) {
        // The FormulaRow fields are given by position. These two cases differ only in a formula of
        // blanks and an empty item name.
        return attempt([&] { Formulas::add(c.conn(), FormulaRow{0, "f3", {}, "   ", {}, {}, {}}); });
    });
    list << refused("formula: no item chosen", "请选择工资项目", [](Ctx &c) {
        return attempt([&] { Formulas::add(c.conn(), FormulaRow{0, "", {}, "f1*2", {}, {}, {}}); });
    });

    // Wage items.
    auto item = [](const QString &name, int type, const QString &size) {
        WageItem i;
        i.xmname = name;
        i.ftype = type;
        i.fsize = size;
        return i;
    };
    list << refused("item: no name", "请填项目名称",
                    [=](Ctx &c) { return attempt([&] { WageItems::add(c.conn(), item("", 0, "")); }); });
    list << refused("item: 10,000-character name", "不能超过",
                    [=](Ctx &c) { return attempt([&] { WageItems::add(c.conn(), item(kLong, 0, "")); }); });
    // Widths that are not numbers, zero, negative, full-width digits, too large for an integer, or
    // empty.
    for (const QString &size : {QString("abc"), QString("0"), QString("256"), QString("-5"),
                                QString("99999999999999999999"), QString("１０"), QString("")})
        list << refused(QString("text item width \"%1\"").arg(size), "数据宽度",
                        [=](Ctx &c) { return attempt([&] { WageItems::add(c.conn(), item("备注二", 1, size)); }); });
    list << handled(
        "item named with quotes, %/_ and a line break",
        [=](Ctx &c) { return attempt([&] { WageItems::add(c.conn(), item(kQuotes + "\n", 1, "8")); }); },
        [](Ctx &c, const Outcome &) {
            const QList<WageItem> items = WageItems::list(c.conn());
            // The item must come back last in the list with its name unchanged, and its column
            // must be the last item column of gzdata.
            return items.last().xmname == kQuotes + "\n" && Rel::itemColumns(c.conn()).last() == items.last().fname
                       ? QString()
                       : "the item is not stored as typed";
        });
    // An item whose f999 column is not in the seed, standing for one another operator already
    // removed.
    const WageItem gone{999, "f999", "x", 0, "0"};
    list << refused("remove an item that is gone", "其他操作员修改",
                    [=](Ctx &c) { return attempt([&] { WageItems::remove(c.conn(), gone); }); });
    list << refused("modify an item that is gone", "其他操作员修改",
                    [=](Ctx &c) { return attempt([&] { WageItems::modify(c.conn(), gone, gone); }); });

    // Code tables (departments, specs, common processes).
    const auto codeRow = [](const CodeTableSpec &spec, const QString &code, const QString &name,
                            const QString &unit = {}) {
        // A third field is filled only for tables whose spec has more than two columns.
        QMap<QString, QString> values{{spec.codeField, code}, {spec.nameField, name}};
        if (spec.columns.size() > 2)
            values[spec.columns[2].field] = unit;
        return values;
    };
    // code, name, unit, the words of the refusal; EXISTING stands for a code the table has.
    const QList<std::tuple<QString, QString, QString, QString>> codeCases{
        {"", "名称", "", "编码不能为空"}, {"009", "", "", "名称不能为空"},        {kLong, "名称", "", "不能超过"},
        {"009", kLong, "", "不能超过"},   {"EXISTING", "名称", "", "编码已存在"}, {"009", "名称", kLong, "不能超过"},
    };
    // The common-processes table is paired with no existing code, so its "EXISTING" row is
    // skipped.
    const QList<std::pair<const CodeTableSpec *, QString>> tables{{&CodeTableSpec::departments(), "001"},
                                                                  {&CodeTableSpec::specs(), "0001"},
                                                                  {&CodeTableSpec::commonProcesses(), ""}};
    for (const auto &[spec, existing] : tables)
        for (const auto &[code, name, unit, words] : codeCases) {
            // Duplicate-code rows are skipped where no existing code is known, and unit rows where
            // the table has no third column.
            if ((code == "EXISTING" && existing.isEmpty()) || (!unit.isEmpty() && spec->columns.size() < 3))
                continue;
            const QString typed = code == "EXISTING" ? existing : code;
            list << refused(
                QString("%1: code %2, name %3, unit %4")
                    .arg(spec->caption, typed.size() > 40 ? "10,000 characters" : typed,
                         name.size() > 40 ? "10,000 characters" : name, unit.size() > 40 ? "10,000 characters" : unit),
                words, [=](Ctx &c) {
                    return refusal(CheckCodeRow(c.conn(), *spec, true, {}, codeRow(*spec, typed, name, unit)));
                });
        }
    // This only checks the row, nothing is saved. With no after check, acceptance means exit 0 and
    // an unchanged database.
    list << handled("department code and name with quotes, %/_, control characters", [=](Ctx &c) {
        return refusal(CheckCodeRow(c.conn(), CodeTableSpec::departments(), true, {},
                                    codeRow(CodeTableSpec::departments(), "0'%_", kQuotes + kControl)));
    });

    // Worker roster.
    list << refused("worker without a code", "请填写",
                    [](Ctx &c) { return refusal(WorkerRoster::check(c.conn(), EditMode::Add, worker("", "张三"))); });
    list << refused("worker: 10,000-character name", "不能超过", [](Ctx &c) {
        return refusal(WorkerRoster::check(c.conn(), EditMode::Add, worker("0999", kLong)));
    });
    list << refused("worker: 10,000-character identity number", "不能超过", [](Ctx &c) {
        WorkerRow w = worker("0999", "张三");
        w.sfid = kLong;
        return refusal(WorkerRoster::check(c.conn(), EditMode::Add, w));
    });
    list << refused("worker: a code that exists", "已存在", [](Ctx &c) {
        return refusal(WorkerRoster::check(c.conn(), EditMode::Add, worker("0001", "张三")));
    });
    list << handled(
        "worker with quotes, %/_ and control characters, no date of joining",
        [](Ctx &c) {
            // The code itself contains a quote and both LIKE wildcards, and the worker has no date
            // of joining.
            WorkerRow w = worker("0'%_", kQuotes);
            w.mm = kControl;
            // The check comes first and the save only runs when the check passes. A later refusal
            // from the save still shows as an AppError.
            const QString refused = WorkerRoster::check(c.conn(), EditMode::Add, w);
            if (!refused.isEmpty())
                return refusal(refused);
            return attempt([&] { WorkerRoster::save(c.conn(), EditMode::Add, w); });
        },
        [](Ctx &c, const Outcome &) {
            const WorkerRow w = WorkerRoster::find(c.conn(), "0'%_");
            // The after check finds the worker by that exact code and compares the name, the note
            // and the empty date with what was typed.
            return w.wkname == kQuotes && w.mm == kControl && !w.indate.isValid() ? QString() : "not stored as typed";
        });

    // Process catalogue.
    const auto process = [](const QString &code, const QString &name, const QString &unit, double price) {
        // Every process belongs to the seeded spec 0001, whose process 01 already exists for the
        // duplicate case.
        return ProcessRow{"0001", code, name, unit, price, std::nullopt};
    };
    for (const auto &[code, name, unit, words] :
         {std::tuple{QString("1a"), QString("工序"), QString("件"), QString("数字")},
          {QString("1'"), QString("工序"), QString("件"), QString("数字")},
          {QString("09"), QString(""), QString("件"), QString("请填写")},
          {QString("09"), kLong, QString("件"), QString("不能超过")},
          {QString("09"), QString("工序"), kLong, QString("不能超过")},
          {QString("01"), QString("工序"), QString("件"), QString("已存在")}})
        list << refused(QString("process %1 / %2 / %3")
                            .arg(code, name.size() > 40 ? "10,000 characters" : name,
                                 unit.size() > 40 ? "10,000 characters" : unit),
                        words, [=](Ctx &c) {
                            return refusal(
                                ProcessCatalogue::check(c.conn(), EditMode::Add, process(code, name, unit, 1)));
                        });
    // NaN and both infinities must be refused, either by the check or by the save it falls through
    // to. Both carry the price wording.
    for (const double price : {kNaN, kInf, -kInf})
        list << refused(QString("process price %1").arg(price), "单价", [=](Ctx &c) {
            const ProcessRow row = process("09", "工序", "件", price);
            const QString refused = ProcessCatalogue::check(c.conn(), EditMode::Add, row);
            if (!refused.isEmpty())
                return refusal(refused);
            return attempt([&] { ProcessCatalogue::save(c.conn(), EditMode::Add, row); });
        });

    // Piece-work records.
    for (const auto &[w, s, p, words] :
         {std::tuple{QString(""), QString("[0001]男式衬衫"), QString("[01]工序1"), QString("员工不能为空")},
          {QString("张三"), QString("[0001]男式衬衫"), QString("[01]工序1"), QString("员工输入不正确")},
          {QString("[0001"), QString("[0001]男式衬衫"), QString("[01]工序1"), QString("员工输入不正确")},
          {QString("[9999]张三"), QString("[0001]男式衬衫"), QString("[01]工序1"), QString("员工不存在")},
          {QString("[0001' or '1'='1]x"), QString("[0001]男式衬衫"), QString("[01]工序1"), QString("员工不存在")},
          {QString("[%]x"), QString("[0001]男式衬衫"), QString("[01]工序1"), QString("员工不存在")},
          {QString("[_]x"), QString("[0001]男式衬衫"), QString("[01]工序1"), QString("员工不存在")},
          {"[" + kLong + "]x", QString("[0001]男式衬衫"), QString("[01]工序1"), QString("员工不存在")},
          {"[" + kControl + "]x", QString("[0001]男式衬衫"), QString("[01]工序1"), QString("员工不存在")},
          {QString("[0001]张三"), QString("[%]x"), QString("[01]工序1"), QString("产品规格不存在")},
          {QString("[0001]张三"), QString("[0001]男式衬衫"), QString("[0_]x"), QString("工序不存在")}})
        list << refused(QString("piece-work entry %1 / %2 / %3").arg(w.size() > 40 ? "[10,000 characters]" : w, s, p),
                        words, [=](Ctx &c) { return refusal(PieceworkRecords::check(c.conn(), entry(w, s, p))); });
    list << refused("piece-work without a date", "日期", [](Ctx &c) {
        PieceworkRow row = piece(1.5, 10);
        row.dt = QDate();
        return attempt([&] { PieceworkRecords::save(c.conn(), EditMode::Add, row, "admin"); });
    });
    // 1e300 × 1e300 overflows to infinity in the amount, so the amount can be refused even when
    // price and quantity are finite.
    for (const auto &[price, sl] : {std::pair{kNaN, 10.0}, {1.5, kInf}, {1e300, 1e300}, {1.5, -kInf}})
        list << refused(QString("piece-work price %1, quantity %2").arg(price).arg(sl), "单价|数量|金额", [=](Ctx &c) {
            return attempt([&] { PieceworkRecords::save(c.conn(), EditMode::Add, piece(price, sl), "admin"); });
        });
    list << handled(
        "piece-work on 9999-12-31",
        [](Ctx &c) {
            PieceworkRow row = piece(1.5, 10);
            row.dt = QDate(9999, 12, 31);
            return attempt([&] { PieceworkRecords::save(c.conn(), EditMode::Add, row, kQuotes); });
        },
        [](Ctx &c, const Outcome &) {
            // The date is looked up by its stored text, which shows it was kept as written. The
            // operator name kQuotes is stored along with it.
            return c.scalar("select count(*) from jjdata where dt = '9999-12-31 00:00:00'").toInt() == 1 ? QString()
                                                                                                         : "not stored";
        });

    // Import of a spreadsheet whose rows are all wrong but one.
    const QString csv = "日期,员工代码,产品规格,工序代码,数量\n"
                        "2015-01-20,0001,0001,01,10\n"
                        "2015-02-30,0001,0001,01,10\n"
                        "2015-01-20,0001,0001,01,abc\n"
                        "2015-01-20,0001,0001,01,1e309\n"
                        "2015-01-20,\"0001' or '1'='1\",0001,01,1\n"
                        "2015-01-20,%,0001,01,1\n"
                        "2015-01-20," +
                        kLong +
                        ",0001,01,1\n"
                        "99999-01-01,0001,0001,01,1\n"
                        "\"2015-01-20\x01\",0001,0001,01,1\n";
    // Without --only-valid, one bad row refuses the whole file, and the unchanged check proves
    // that the good row was not written either.
    list << refused("import: eight bad rows and a good one", "不能导入", [=](Ctx &c) {
        Rel::writeFile(c.dir + "/in.csv", csv.toUtf8());
        return cli({"import", c.dir + "/in.csv", "--dir", c.dir});
    });
    list << handled(
        "import --only-valid: the good row only",
        [=](Ctx &c) {
            Rel::writeFile(c.dir + "/in.csv", csv.toUtf8());
            // The name recorded is the operator who signs in, who may enter piece-work.
            Operators::create(c.conn(), "900", kQuotes, "");
            SqlQuery(c.conn(), "insert into rolelist(opername, roleid) values(:o, 1001)").bind(":o", kQuotes).exec();
            return cli({"import", c.dir + "/in.csv", "--only-valid", "--operator", kQuotes, "--dir", c.dir});
        },
        [](Ctx &c, const Outcome &) {
            SqlQuery q(c.conn(), "select count(*) from jjdata where opername = :o");
            q.bind(":o", kQuotes);
            // Only the good row may be written, under the quoted operator name.
            return q.scalar().toInt() == 1 ? QString() : "not written as one record";
        });
    list << refused("import of a missing file", ".", [](Ctx &c) {
        return cli({"import", c.dir + "/none.xls", "--dir", c.dir});
    });
    list << refused("import of garbage named .xlsx", ".", [](Ctx &c) {
        // The bytes begin like a ZIP file but hold nothing readable.
        Rel::writeFile(c.dir + "/g.xlsx", (QByteArray("PK\x03\x04") + "garbage").repeated(100));
        return cli({"import", c.dir + "/g.xlsx", "--dir", c.dir});
    });
    list << refused("import of an empty .csv", ".", [](Ctx &c) {
        Rel::writeFile(c.dir + "/e.csv", QByteArray());
        return cli({"import", c.dir + "/e.csv", "--dir", c.dir});
    });

    // Printing into places that cannot take a file.
    // (January is prepared and not calculated: --stale-ok prints it all the same.)
    list << refused("payslips --pdf into a missing folder", "无法|不能|失败", [](Ctx &c) {
        // The template comes from the folder named by JJGZ_SOURCE_DIR, so only the PDF destination
        // is wrong.
        return cli({"payslips", "2015-01", "--pdf", "/nonexistent/x.pdf", "--template",
                    qEnvironmentVariable("JJGZ_SOURCE_DIR") + "/rep/gzbar.frf", "--stale-ok", "--dir", c.dir});
    });
    list << refused("payslips with a template that is not one", ".", [](Ctx &c) {
        Rel::writeFile(c.dir + "/bad.frf", (kLong + kControl).toUtf8());
        return cli(
            {"payslips", "2015-01", "--pdf", c.dir + "/x.pdf", "--template", c.dir + "/bad.frf", "--stale-ok", "--dir", c.dir});
    });
    list << refused("paysheet of a month without records", "没有工资数据", [](Ctx &c) {
        return cli({"paysheet", "2016-05", "--pdf", c.dir + "/x.pdf", "--dir", c.dir});
    });
    list << refused("statement of a worker nobody is", ".", [](Ctx &c) {
        return cli({"statement", "2015-01", "--worker", "'; drop table worker; --", "--pdf", c.dir + "/x.pdf", "--dir",
                    c.dir});
    });

    // Backup folders.
    for (const auto &[folder, words] : {std::pair{QString(""), QString("请选择")},
                                        {QString("/nonexistent/folder"), QString("目录不正确")},
                                        {QString("FILE"), QString("目录不正确")},
                                        {"/tmp/" + kLong, QString("目录不正确")}})
        list << refused(QString("backup --to %1").arg(folder.size() > 40 ? "a 10,000-character path" : folder), words,
                        [=](Ctx &c) {
                            // "FILE" stands for a plain file created inside the case folder.
                            QString to = folder;
                            if (to == "FILE") {
                                to = c.dir + "/plain";
                                Rel::writeFile(to, "x");
                            }
                            return cli({"backup", "--to", to, "--dir", c.dir});
                        });
    list << handled(
        "backup --to a folder named with quotes, %/_ and a line break",
        [](Ctx &c) {
            QDir().mkpath(c.dir + "/" + kQuotes + "\n");
            return cli({"backup", "--to", c.dir + "/" + kQuotes + "\n", "--dir", c.dir});
        },
        [](Ctx &c, const Outcome &o) {
            // The command prints the archive path. It must start with the case folder and pass
            // checkArchive, despite the quotes and the line break in the folder name.
            return Rel::checkArchive(o.out.trimmed(), nullptr).isEmpty() && o.out.startsWith(c.dir)
                       ? QString()
                       : "no archive: " + o.out;
        });
    list << refused("backup folder (core) relative", "目录不正确",
                    [](Ctx &) { return refusal(BackupArchive::checkFolder("bak")); });

    // Restore files: missing, not archives, damaged and hostile archives, archives of databases
    // that are not ours.
    const auto archived = [this](const QString &kind) { return Rel::readFile(Rel::databaseIn(m_folders[kind])); };
    const QByteArray good = Rel::readFile(m_archive);
    QByteArray crc = good;
    // One byte in the middle of the good archive is XORed with 0x55.
    crc[crc.size() / 2] = char(crc[crc.size() / 2] ^ 0x55);
    const QList<std::tuple<QString, QString, std::function<void(const QString &)>>> restores{
        {"a missing file", "文件不存在", [](const QString &) {}},
        {"an empty file", "无法打开", [](const QString &f) { Rel::writeFile(f, {}); }},
        {"a text file", "无法打开", [](const QString &f) { Rel::writeFile(f, "not an archive"); }},
        {"a truncated archive", "无法打开|损坏",
         [=](const QString &f) { Rel::writeFile(f, good.left(good.size() / 2)); }},
        {"an archive with a damaged byte", "损坏", [=](const QString &f) { Rel::writeFile(f, crc); }},
        {"an archive with only ../../evil.txt", "没有数据库文件",
         [](const QString &f) {
             zipFile(f, {{"../../evil.txt", "x"}});
         }},
        {"an archive with two zt000.mdb", "不止一个",
         [=](const QString &f) {
             zipFile(f, {{"zt000.mdb", archived("foreign")}, {"a/zt000.mdb", archived("foreign")}});
         }},
        {"an archive whose zt000.mdb is text", "不是数据库",
         [](const QString &f) {
             zipFile(f, {{"zt000.mdb", "text"}});
         }},
        {"an archive of a foreign database", "缺少数据表",
         [=](const QString &f) {
             zipFile(f, {{"zt000.mdb", archived("foreign")}});
         }},
        {"an archive of a truncated database", "损坏",
         [=](const QString &f) {
             zipFile(f, {{"zt000.mdb", archived("truncated")}});
         }},
        {"an archive of a newer database", "版本",
         [=](const QString &f) {
             zipFile(f, {{"zt000.mdb", archived("newer")}});
         }},
        {"an archive of a damaged database", "损坏",
         [=](const QString &f) {
             zipFile(f, {{"zt000.mdb", archived("damaged wages")}});
         }},
        {"an archive of 8 MB of zeros", "不是数据库",
         [](const QString &f) {
             zipFile(f, {{"zt000.mdb", QByteArray(8 << 20, '\0')}});
         }},
    };
    // Each restore writes its input as in.bak inside the case folder and restores from it. A
    // refusal must leave the database untouched.
    for (const auto &[what, words, make] : restores)
        list << refused("restore " + what, words, [=](Ctx &c) {
            const QString file = c.dir + "/in.bak";
            make(file);
            return cli({"restore", file, "--dir", c.dir});
        });
    list << handled(
        "restore an archive whose zt000.mdb sits under ../../",
        [this](Ctx &c) {
            zipFile(c.dir + "/in.bak", {{"../../zt000.mdb", Rel::readFile(m_seed)}});
            return cli({"restore", c.dir + "/in.bak", "--dir", c.dir});
        },
        [](Ctx &c, const Outcome &) {
            // Only the database was written, in its own place.
            return QFile::exists(QDir(c.dir).filePath("../zt000.mdb")) ||
                           QFile::exists(QDir(c.dir).filePath("../../zt000.mdb"))
                       ? "written outside the data folder"
                       : QString();
        });

    // Database files that are not what they should be, under every command that opens one.
    const QList<QStringList> commands{{"passwd", "admin"},
                                      {"formulas"},
                                      {"calc", "2015-01"},
                                      {"sheet", "2015-01"},
                                      {"regenerate", "2015-01"},
                                      {"backup", "--to", "TMP"},
                                      {"summary", "--from", "2015-01-01", "--to", "2015-01-31", "--by", "worker"},
                                      {"import", "CSV"},
                                      {"statement", "2015-01", "--all", "--pdf", "TMP/s.pdf"},
                                      {"payslips", "2015-01", "--pdf", "TMP/p.pdf"},
                                      {"paysheet", "2015-01", "--pdf", "TMP/q.pdf"},
                                      {"wagesum", "2015-01"},
                                      {"carry", "2014-12", "2015-01", "--overwrite"}};
    // The words expected for each kind of bad file, as regular expressions.
    const QMap<QString, QString> fileWords{{"missing", "找不到"},   {"empty", "缺少数据表|不是"}, {"text", "损坏|不是"},
                                           {"directory", "找不到"}, {"foreign", "缺少数据表"},    {"truncated", "损坏"},
                                           {"newer", "版本"},       {"damaged wages", "损坏"}};
    for (auto kind = fileWords.cbegin(); kind != fileWords.cend(); ++kind)
        for (const QStringList &command : commands) {
            // Every command meets a foreign file; the other kinds, refused where the database is
            // opened, a few commands that write; the damaged page of the wage records every
            // command that reads them.
            const QString name = command.first();
            // Foreign files meet all 13 commands, the damaged wage page meets 8 commands, and each
            // other kind meets 4. The eight kinds therefore add 45 cases.
            const bool wanted =
                kind.key() == "foreign" ||
                (kind.key() == "damaged wages"
                     ? QStringList{"calc", "sheet", "regenerate", "payslips", "paysheet", "wagesum", "carry", "backup"}
                           .contains(name)
                     : QStringList{"calc", "backup", "carry", "import"}.contains(name));
            if (!wanted)
                continue;
            // The command runs against the shared bad folder, not the case folder. That makes
            // everyInput's unchanged check trivially true, so the case compares bytes itself.
            const QString folder = m_folders[kind.key()];
            list << refused(
                QString("%1 over a %2 database").arg(command.first(), kind.key()), kind.value(), [=](Ctx &c) {
                    QStringList args;
                    for (QString a : command) {
                        a.replace("TMP", c.dir);
                        if (a == "CSV") {
                            a = c.dir + "/one.csv";
                            Rel::writeFile(a, "日期,员工代码,产品规格,工序代码,数量\n2015-01-20,0001,0001,01,10\n");
                        }
                        args << a;
                    }
                    // The bad folder is used in place: its file must come out byte for byte the same.
                    const QByteArray before = Rel::readFile(Rel::databaseIn(folder));
                    // The folder listing is compared too, so any journal or -wal file left behind
                    // counts as a change.
                    const QStringList files = Rel::files(folder + "/data");
                    Outcome o = cli(args + QStringList{"--dir", folder});
                    if (Rel::readFile(Rel::databaseIn(folder)) != before || Rel::files(folder + "/data") != files)
                        o.message = "CHANGED THE FILE: " + o.message;
                    return o;
                });
        }
    list << handled(
        "calc over a database another tool left in write-ahead mode",
        [this](Ctx &) {
            // This case also works on the shared folder. It must run only once, because the after
            // check expects the -wal file to be gone.
            return calcSaved({"calc", "2015-01", "--dir", m_folders["wal"]});
        },
        [this](Ctx &, const Outcome &) -> QString {
            const QString file = Rel::databaseIn(m_folders["wal"]);
            if (QFile::exists(file + "-wal"))
                return "the -wal file is still there";
            TdmMain dm;
            dm.ConnectDatabaseFile(file);
            // The value written into the WAL in initTestCase must still be there after calc.
            return SqlQuery(dm.conZt(), "select pvalue from params where pid = 8").scalar().toString() == "写在WAL中"
                       ? QString()
                       : "the writes in the -wal file are lost";
        });
    for (const QString &kind : {QString("text"), QString("truncated"), QString("damaged wages")})
        list << handled("restore over a " + kind + " database", [this, kind](Ctx &) {
            const QString dir = m_work.filePath("restore-over-" + kind);
            Rel::resetAppDir(dir, m_seed);
            QFile::remove(Rel::databaseIn(dir));
            QFile::copy(Rel::databaseIn(m_folders[kind]), Rel::databaseIn(dir));
            return cli({"restore", m_archive, "--dir", dir});
        });
    return list;
}

// Every case gets a fresh copy of the seed in a numbered folder. Failures are collected rather
// than stopping the run, so one QVERIFY2 reports all of them.
void TestBadInput::everyInput()
{
    const QByteArray seedBytes = Rel::readFile(m_seed);
    const QList<Case> all = cases();
    int n = 0, refusedCount = 0, handledCount = 0;
    QStringList failures;
    for (const Case &k : all) {
        const QString dir = m_work.filePath(QString("case%1").arg(++n));
        Rel::resetAppDir(dir, m_seed);
        Ctx c(dir);
        // A core service refuses by throwing as often as by returning its refusal.
        Outcome o;
        // Core services refuse by throwing AppError. Other exceptions still escape the loop.
        try {
            o = k.run(c);
        } catch (const AppError &e) {
            o = {1, e.message(), {}};
        }
        // The connection is closed before the bytes are compared, so the file is read after the
        // data module let go of it.
        c.close();
        QString problem;
        const bool unchanged =
            Rel::readFile(c.db()) == seedBytes && Rel::files(dir + "/data") == QStringList{"zt000.mdb"};
        if (k.expect == Expect::Refused) {
            // A refusal needs exit 1 or 2, a non-empty message matching the words, no marker from
            // cli or the bad-file cases, and an unchanged database.
            if (o.exit != 1 && o.exit != 2)
                problem = QString("not refused (exit %1): %2").arg(o.exit).arg(o.out.left(200));
            else if (o.message.trimmed().isEmpty() || !o.message.contains(QRegularExpression(k.words)) ||
                     o.message.startsWith("(no") || o.message.startsWith("CHANGED"))
                problem = "refused without the right words: " + o.message.left(300);
            else if (!unchanged)
                problem = "refused, but the database changed";
            else
                ++refusedCount;
        } else {
            // A handled case needs exit 0. An after check, when given, replaces the unchanged
            // requirement, because handled inputs may write.
            if (o.exit != 0)
                problem = QString("exit %1: %2").arg(o.exit).arg(o.message.left(300));
            else if (k.after)
                problem = k.after(c, o);
            else if (!unchanged)
                problem = "the database changed";
            // Closed again because the after check may have reopened the connection.
            c.close();
            if (problem.isEmpty())
                ++handledCount;
        }
        QString shown = k.what;
        // Control characters in the label would break the printed table, so they are replaced with
        // a placeholder.
        shown.replace(kControl, "<control characters>");
        m_table << QString("%1 | %2 | %3")
                       .arg(shown, k.expect == Expect::Refused ? "refused" : "handled",
                            problem.isEmpty()
                                ? (o.exit ? QString("exit %1: %2").arg(o.exit).arg(o.message.left(60)) : "ok")
                                : "FAULT: " + problem);
        if (!problem.isEmpty())
            failures << k.what + ": " + problem;
        // The folder is removed so the cases do not pile up in the temporary directory.
        QDir(dir).removeRecursively();
    }
    // The summary line goes first, above the per-case lines.
    m_table.prepend(QString("%1 inputs: %2 refused with a message, nothing changed; %3 handled; %4 faults")
                        .arg(all.size())
                        .arg(refusedCount)
                        .arg(handledCount)
                        .arg(failures.size()));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
}

QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_badinput.moc"

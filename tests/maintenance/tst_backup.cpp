// 数据备份: the folder field and its setting, the refusals, the archive as a ZIP tool sees it
// (for its owner alone), failures that leave nothing behind, leftovers of killed backups, a
// database file replaced under the connection, and jjgz-cli backup.

#include "maintenance/Backup.h"
#include "maintenance/BackupArchive.h"
#include "shell/Msg.h"
#include "store/AppPaths.h"
#include "store/FileLock.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/FormDriver.h"

#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QRegularExpression kArchiveName(QStringLiteral("^jjgz\\d{8}_\\d{6}\\.bak$"));

QStringList backups(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.bak")}, QDir::Files);
}

// Replaces the field's text the way a person does: select all, type.
void typeFolder(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void folderField();
    void refusals_data();
    void refusals();
    void archiveHoldsTheDatabase();
    void keys();
    void failuresLeaveNothingBehind_data();
    void failuresLeaveNothingBehind();
    void commandLine();
    void damagedDatabaseIsNotBackedUp();
    void leftoversOfKilledBackups();
    void replacedDatabaseIsNotBackedUp();
};

void TestBackup::folderField()
{
    TestDb t;
    QTemporaryDir target;
    {
        // No setting yet: the home folder, the nearest thing to the drive the setting names.
        TfrmBackup dialog(t.session());
        dialog.show();
        QCOMPARE(child<QLineEdit>(&dialog, "edtDir")->text(), QDir::homePath() + "/");
        QVERIFY(!QFile::exists(AppPaths::configFile()));
    }
    const QString chosen = target.filePath("按钮选择");
    QVERIFY(QDir().mkpath(chosen));
    {
        // Chosen through the folder button: shown and remembered with a trailing separator.
        TfrmBackup dialog(t.session());
        dialog.show();
        Msg::Script s;
        s.file(chosen);
        QTest::mouseClick(child<QToolButton>(&dialog, "btnDir"), Qt::LeftButton);
        QCOMPARE(s.fileRequests, 1);
        auto *edit = child<QLineEdit>(&dialog, "edtDir");
        QCOMPARE(edit->text(), chosen + "/");
        QCOMPARE(edit->cursorPosition(), edit->text().size());
        QCOMPARE(ReadConfig("Backup", "BkDir", "?"), chosen + "/");
        QVERIFY(Fixture::readFile(AppPaths::configFile()).contains(("BkDir=" + chosen + "/").toUtf8()));

        // Cancelling the folder dialog changes nothing.
        QTest::mouseClick(child<QToolButton>(&dialog, "btnDir"), Qt::LeftButton);
        QCOMPARE(edit->text(), chosen + "/");
    }
    {
        // The next showing starts from the remembered folder; a folder typed by hand (without a
        // trailing separator) is used for the backup but not remembered.
        TfrmBackup dialog(t.session());
        dialog.show();
        auto *edit = child<QLineEdit>(&dialog, "edtDir");
        QCOMPARE(edit->text(), chosen + "/");
        const QString typed = target.filePath("typed");
        QVERIFY(QDir().mkpath(typed));
        typeFolder(edit, typed);
        Msg::Script s;
        click(&dialog, "btnYes");
        QCOMPARE(backups(typed).size(), 1);
        QVERIFY(backups(chosen).isEmpty());
        QCOMPARE(ReadConfig("Backup", "BkDir", "?"), chosen + "/");
        QCOMPARE(s.texts(), QStringList{"备份成功，文件名为：\n" + backups(typed).first()});
    }
}

void TestBackup::refusals_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << ""
                           << "请选择备份文件存放的目录";
    QTest::newRow("blanks") << "   "
                            << "请选择备份文件存放的目录";
    QTest::newRow("missing") << "/no/such/folder/"
                             << "目录不正确";
    QTest::newRow("relative") << "data"
                              << "目录不正确";
    QTest::newRow("a file") << "@db"
                            << "目录不正确";
}

void TestBackup::refusals()
{
    QFETCH(QString, folder);
    QFETCH(QString, message);
    TestDb t;
    folder.replace("@db", AppPaths::databaseFile());
    TfrmBackup dialog(t.session());
    dialog.show();
    auto *edit = child<QLineEdit>(&dialog, "edtDir");
    typeFolder(edit, folder);
    const QStringList before = Fixture::files(t.dir() + "/data");
    Msg::Script s;
    click(&dialog, "btnYes");
    QCOMPARE(s.texts(), QStringList{message});
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QCOMPARE(s.messages[0].icon, Msg::Icon::Error);
    QCOMPARE(Fixture::files(t.dir() + "/data"), before);
    QVERIFY(t.dm().isConnected());
    QVERIFY(dialog.isVisible());
}

void TestBackup::archiveHoldsTheDatabase()
{
    TestDb t;
    Fixture::seed(t);
    QTemporaryDir target;
    // It holds every wage and the password hashes: for its owner alone, whatever the umask.
    const mode_t umaskBefore = ::umask(0);
    TfrmBackup dialog(t.session());
    dialog.show();
    typeFolder(child<QLineEdit>(&dialog, "edtDir"), target.path() + "/");
    Msg::Script s;
    click(&dialog, "btnYes");

    const QStringList made = backups(target.path());
    QCOMPARE(made.size(), 1);
    QVERIFY2(kArchiveName.match(made.first()).hasMatch(), qPrintable(made.first()));
    QCOMPARE(Fixture::files(target.path()), made); // no temporary file left
    QCOMPARE(s.texts(), QStringList{"备份成功，文件名为：\n" + made.first()});
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QCOMPARE(s.messages[0].icon, Msg::Icon::Information);
    QCOMPARE(child<QProgressBar>(&dialog, "ProgressBar1")->value(), 100);
    QVERIFY(dialog.isVisible());
    ::umask(umaskBefore);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(target.filePath(made.first())).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0600);

    // A standard ZIP: unzip lists exactly one entry, zt000.mdb without a folder, deflated at the
    // fast level (unzip's "Defl:F").
    const QString archive = target.filePath(made.first());
    const Fixture::Run list = Fixture::run("unzip", {"-l", archive});
    QCOMPARE(list.exitCode, 0);
    const QStringList lines = list.out.split('\n');
    const qsizetype from = lines.indexOf(QRegularExpression("^-+ .*")),
                    to = lines.lastIndexOf(QRegularExpression("^-+ .*"));
    QVERIFY2(from >= 0 && to == from + 2, qPrintable(list.out)); // exactly one entry between the rules
    QVERIFY2(lines[from + 1].endsWith("   zt000.mdb"), qPrintable(lines[from + 1]));
    const Fixture::Run verbose = Fixture::run("unzip", {"-v", archive});
    QVERIFY2(verbose.out.contains("Defl:F"), qPrintable(verbose.out));
    QCOMPARE(Fixture::run("unzip", {"-tq", archive}).exitCode, 0);

    // Its content is the database: written out by unzip, it opens with the same rows.
    const Fixture::Run piped = Fixture::run(
        "sh", {"-c", "unzip -p \"$1\" zt000.mdb > \"$2\"", "sh", archive, target.filePath("unpacked.mdb")});
    QCOMPARE(piped.exitCode, 0);
    QCOMPARE(Fixture::fileContent(target.filePath("unpacked.mdb")), Fixture::content(t.db()));

    // The connection the program works on is open throughout.
    QVERIFY(t.dm().isConnected());
    t.exec("insert into depart(bmcode, bmname) values('009', '包装车间')");
    QCOMPARE(t.count("depart"), 3);
}

void TestBackup::keys()
{
    TestDb t;
    QTemporaryDir target;
    WriteConfig("Backup", "BkDir", target.path() + "/");
    TfrmBackup dialog(t.session());
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *edit = child<QLineEdit>(&dialog, "edtDir");
    QCOMPARE(QApplication::focusWidget(), edit);

    // Enter presses the default button, 备份(&B).
    Msg::Script s;
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(backups(target.path()).size(), 1);
    QCOMPARE(s.messages.size(), 1);
    QVERIFY(dialog.isVisible());

    // Esc closes the dialog.
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestBackup::failuresLeaveNothingBehind_data()
{
    QTest::addColumn<QString>("limit"); // ulimit -f, in kilobytes
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("reason");
    QTest::newRow("disk full at once") << "0" << true << "磁盘空间不足";
    QTest::newRow("disk full half way") << "half" << true << "磁盘空间不足";
    QTest::newRow("no permission") << "unlimited" << false << "没有权限";
}

void TestBackup::failuresLeaveNothingBehind()
{
    QFETCH(QString, limit);
    QFETCH(bool, writable);
    QFETCH(QString, reason);
    TestDb t;
    Fixture::seed(t);
    // Enough data that the copy is written in many pieces.
    for (int i = 0; i < 300; ++i)
        t.insert("worker", {{"wkcode", QString("W%1").arg(i)}, {"wkname", "工人"}, {"mm", QString(200, QChar(u'备'))}});
    if (limit == "half")
        limit = QString::number(QFileInfo(AppPaths::databaseFile()).size() / 2048);

    QTemporaryDir target;
    QFile::setPermissions(target.path(), writable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  : QFile::ReadOwner | QFile::ExeOwner);
    // A file larger than the limit fails to grow, as on a full disk (SIGXFSZ ignored). The
    // administrator can write anywhere; without the capability to override permissions it can't.
    QStringList command{"-c", "ulimit -f \"$1\"; trap '' XFSZ; shift; exec \"$@\"", "sh", limit};
    if (!writable && geteuid() == 0)
        command << "setpriv"
                << "--bounding-set=-dac_override,-dac_read_search"
                << "--";
    command << Fixture::cliPath() << "backup"
            << "--to" << target.path() << "--dir" << t.dir();
    const Fixture::Run r = Fixture::run("bash", command);
    QFile::setPermissions(target.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("ERROR: 备份失败：" + reason) && r.err.contains("未生成备份文件"), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    QCOMPARE(Fixture::files(target.path()), QStringList());
}

void TestBackup::commandLine()
{
    TestDb t;
    Fixture::seed(t);
    QTemporaryDir target, home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());

    // --to: the archive's path on standard output.
    Fixture::Run r = Fixture::cli({"backup", "--to", target.path(), "--dir", t.dir()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(backups(target.path()).size(), 1);
    QCOMPARE(r.out, target.filePath(backups(target.path()).first()) + "\n");

    // Without --to: the folder the dialog remembers, else the home folder.
    r = Fixture::cli({"backup", "--dir", t.dir()}, env);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(backups(home.path()).size(), 1);
    QVERIFY(r.out.startsWith(home.path() + "/jjgz"));
    QTemporaryDir remembered;
    WriteConfig("Backup", "BkDir", remembered.path() + "/");
    r = Fixture::cli({"backup", "--dir", t.dir()}, env);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(backups(remembered.path()).size(), 1);

    r = Fixture::cli({"backup", "--to", "/no/such/folder", "--dir", t.dir()});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QString("ERROR: 目录不正确\n"));
    r = Fixture::cli({"backup", "extra", "--dir", t.dir()});
    QCOMPARE(r.exitCode, 2);
}

void TestBackup::damagedDatabaseIsNotBackedUp()
{
    // A page of the worker table overwritten, as a failing disk does: the program still opens the
    // file, but a backup of it could never be restored (a restore checks what it puts back).
    TestDb t;
    Fixture::seed(t);
    const int root = t.scalar("select rootpage from sqlite_master where name = 'worker'").toInt();
    const int size = t.scalar("pragma page_size").toInt();
    t.dm().CloseDatabase();
    QByteArray bytes = Fixture::readFile(AppPaths::databaseFile());
    bytes.replace(qsizetype(root - 1) * size, size, QByteArray(size, '\xA5'));
    Fixture::writeFile(AppPaths::databaseFile(), bytes);

    QTemporaryDir target;
    const Fixture::Run r = Fixture::cli({"backup", "--to", target.path(), "--dir", t.dir()});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QString("ERROR: 备份失败：数据库文件已损坏，这样的备份无法恢复。未生成备份文件。\n"));
    QCOMPARE(Fixture::files(target.path()), QStringList());
    QCOMPARE(Fixture::readFile(AppPaths::databaseFile()), bytes);
}

// What killed backups leave in the backup folder goes with the next backup, and only that: not
// the files of a backup still under way (it holds a lock on its copy), nor anything else.
void TestBackup::leftoversOfKilledBackups()
{
    TestDb t;
    QTemporaryDir target;
    const QDir dir(target.path());
    const QStringList leftovers{"jjgz20150103_142530.bak.db-part", "jjgz20150103_142530.bak.db-part-journal",
                                "jjgz20150103_142530.bak.part", "jjgz20150104_080000.bak.part.Ab12Cd"};
    const QStringList others{"jjgz20150103_142530.bak", "jjgz2015_1.bak.part", "myjjgz20150103_142530.bak.part",
                             "jjgz20150103_142530.bak.part.old", "jjgz20150103_142530.bak.db-part.txt", "说明.txt",
                             // a backup under way
                             "jjgz20150105_090000.bak.db-part", "jjgz20150105_090000.bak.part"};
    for (const QString &name : leftovers + others)
        Fixture::writeFile(dir.filePath(name), "x");
    FileLock underWay;
    QCOMPARE(underWay.take(dir.filePath("jjgz20150105_090000.bak.db-part"), FileLock::Mode::Exclusive),
             FileLock::Result::Taken);

    const QString made = BackupArchive::create(t.db(), target.path(), QDateTime(QDate(2015, 2, 1), QTime(10, 0)));
    QStringList expected = others + QStringList{QFileInfo(made).fileName()};
    expected.sort();
    QCOMPARE(Fixture::files(target.path()), expected);
}

// Another program put another file in place of the database: the connection still reads the old
// one, and a backup of it would be taken for a backup of the data now in place.
void TestBackup::replacedDatabaseIsNotBackedUp()
{
    TestDb t;
    Fixture::seed(t);
    const QString other = t.dir() + "/other.mdb";
    SqlQuery(t.db(), "vacuum into :p").bind(":p", other).exec();
    QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(AppPaths::databaseFile()).constData()),
             0);
    QTemporaryDir target;
    try {
        BackupArchive::create(t.db(), target.path(), QDateTime::currentDateTime());
        QFAIL("backed up a file that is no longer the database");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("备份失败：数据库文件已被其他程序替换，打开的已不是当前的数据库，请重新打开后再备份。"
                                      "未生成备份文件。"));
    }
    QCOMPARE(Fixture::files(target.path()), QStringList());
    // Opened again on the file in place, it is backed up.
    QVERIFY(t.session().reconnect());
    QCOMPARE(backups(target.path()).size(), 0);
    BackupArchive::create(t.db(), target.path(), QDateTime::currentDateTime());
    QCOMPARE(backups(target.path()).size(), 1);
}

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"

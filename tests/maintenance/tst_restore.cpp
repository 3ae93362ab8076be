// 数据恢复: a backup brought back while the program runs on, hostile and damaged archives that
// change nothing, the question, the kept copy of the replaced database, and jjgz-cli restore.

#include "app/Forms.h"
#include "maintenance/BackupArchive.h"
#include "maintenance/Restore.h"
#include "maintenance/RestoreArchive.h"
#include "masterdata/Depart.h"
#include "shell/DataGrid.h"
#include "shell/MainFrm.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppPaths.h"
#include "store/RecordSet.h"
#include "store/Schema.h"
#include "store/Sql.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"

#include <QAction>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {

const QString kUnchanged = QStringLiteral("，当前数据未做任何改动。");

QString dataDir(TestDb &t)
{
    return t.dir() + "/data";
}

QString keptCopy()
{
    return RestoreArchive::keptCopyPath(AppPaths::databaseFile());
}

// A consistent copy of the test database as it is now: the state a backup would bring back.
QString snapshot(TestDb &t, const QString &folder, const QString &name = "copy.mdb")
{
    const QString path = QDir(folder).filePath(name);
    QFile::remove(path);
    SqlQuery(t.db(), "vacuum into :path").bind(":path", path).exec();
    return path;
}

// Changes that a restore must undo.
void changeAfterBackup(TestDb &t)
{
    t.exec("delete from worker where wkcode = '0002'");
    t.exec("insert into depart(bmcode, bmname) values('003', '包装车间')");
    t.exec("update params set pvalue = '改过的名称' where pid = 8");
}

// Restores through the dialog: the file dialog answers with the archive, the question with Yes.
QStringList restoreWithDialog(TfrmRestore &dialog, const QString &archive, QList<Msg::Record> *records = nullptr)
{
    Msg::Script s;
    s.file(archive).answer(true);
    click(&dialog, "btnYes");
    if (records)
        *records = s.messages;
    return s.texts();
}

QString question(const QString &archive)
{
    return "确认要把文件\n" + QDir::toNativeSeparators(archive) + "\n恢复到系统中吗？";
}

} // namespace

class TestRestore : public QObject {
    Q_OBJECT
private slots:
    void programGoesOnWithRestoredData();
    void archives_data();
    void archives();
    void olderVersionIsSteppedUp();
    void noAnswerMissingFileAndCancel();
    void keptCopyIsReplacedByTheNextRestore();
    void commandLine();
};

void TestRestore::programGoesOnWithRestoredData()
{
    TestDb t;
    Fixture::seed(t);
    QTemporaryDir folder;
    const QString archive =
        BackupArchive::create(t.db(), folder.path(), QDateTime(QDate(2015, 1, 3), QTime(14, 25, 30)));
    QVERIFY(archive.endsWith("/jjgz20150103_142530.bak"));
    const QString backedUp = Fixture::content(t.db());
    changeAfterBackup(t);
    const QString replaced = Fixture::content(t.db());
    QVERIFY(replaced != backedUp);

    // The main window with the department window open, as a clerk would have it.
    TfrmMain main(t.session(), AppForms(t.session()));
    main.show();
    main.findChild<QAction *>("N18")->trigger();
    QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
    auto *departs = qobject_cast<TfrmDepart *>(main.mdiArea()->subWindowList().first()->widget());
    QVERIFY(departs);
    const QSqlDatabase held = t.db(); // a window's own handle on the connection
    QVERIFY(QFile::setPermissions(AppPaths::databaseFile(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const QFile::Permissions rights = QFile::permissions(AppPaths::databaseFile());

    ModalScript modal;
    QList<Msg::Record> messages;
    int progress = -1;
    QString title;
    modal.on("TfrmRestore", [&](QDialog *d) -> int {
        d->show();
        title = d->windowTitle();
        auto *dialog = static_cast<TfrmRestore *>(d);
        restoreWithDialog(*dialog, archive, &messages);
        progress = child<QProgressBar>(d, "ProgressBar1")->value();
        click(d, "btnCancel");
        return d->result();
    });
    main.findChild<QAction *>("N21")->trigger();
    QCOMPARE(modal.shown, QStringList{"TfrmRestore"});
    QCOMPARE(title, QString("数据恢复"));
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].text, question(archive));
    QCOMPARE(messages[0].caption, QString("询问"));
    QCOMPARE(messages[1].text, QString("恢复完毕"));
    QCOMPARE(messages[1].caption, QString("提示"));
    QCOMPARE(messages[1].icon, Msg::Icon::Information);
    QCOMPARE(progress, 100);

    // The old data is back, the replaced database is kept beside it, nothing else is there.
    QVERIFY(t.dm().isConnected());
    QCOMPARE(Fixture::content(t.db()), backedUp);
    QCOMPARE(Fixture::fileContent(keptCopy()), replaced);
    QCOMPARE(Fixture::files(dataDir(t)), (QStringList{"zt000.before-restore.mdb", "zt000.mdb"}));
    QCOMPARE(QFile::permissions(AppPaths::databaseFile()), rights);

    // Handles taken before the restore work on the restored data.
    QCOMPARE(SqlQuery(held, "select count(*) from worker").scalar().toInt(), 2);
    QCOMPARE(SqlQuery(held, "select pvalue from params where pid = 8").scalar().toString(), QString(""));
    QVERIFY(t.dm().qryExec().exec("select count(*) from depart") && t.dm().qryExec().next());
    QCOMPARE(t.dm().qryExec().value(0).toInt(), 2);
    t.dm().qryExec().finish();

    // The department window that stayed open adds a department to the restored database.
    QVERIFY(showActive(&main));
    main.mdiArea()->setActiveSubWindow(main.mdiArea()->subWindowList().first());
    click(departs, "btnAppend");
    QCOMPARE(departs->editor()->recordSet()->value("bmcode").toString(), QString("003"));
    QVERIFY(typeInCell(departs->editor()->grid(), departs->editor()->recordSet()->currentRow(), "bmname", "质检部"));
    Msg::Script s;
    click(departs, "btnSave");
    QCOMPARE(s.texts(), QStringList());
    QCOMPARE(t.scalar("select bmname from depart where bmcode = '003'").toString(), QString("质检部"));
    QCOMPARE(t.count("depart"), 3);
    QCOMPARE(t.count("worker"), 2);
}

void TestRestore::archives_data()
{
    // Entries as name=content: @db a database of ours, @text a text file, @sqlite an SQLite file
    // of another program, @newer ours from a later version, @broken ours with a damaged page.
    // Archives: @truncated and @flipped are a good archive cut short or with damaged data.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("message"); // the start of the refusal; empty when restored

    QTest::newRow("truncated archive") << QStringList{"@truncated"} << "备份文件无法打开（不是压缩文件）";
    QTest::newRow("damaged data") << QStringList{"@flipped"} << "备份文件已损坏（";
    QTest::newRow("not an archive") << QStringList{"@garbage"} << "备份文件无法打开（不是压缩文件）";
    QTest::newRow("no zt000.mdb") << QStringList{"readme.txt=@text", "zt000.bak=@db"}
                                  << "备份文件中没有数据库文件 zt000.mdb";
    QTest::newRow("only ../x") << QStringList{"../x=@text"} << "备份文件中没有数据库文件 zt000.mdb";
    QTest::newRow("text named zt000.mdb")
        << QStringList{"zt000.mdb=@text"} << "备份文件中的 zt000.mdb 不能使用（不是数据库文件）";
    QTest::newRow("another program's database")
        << QStringList{"zt000.mdb=@sqlite"} << "备份文件中的 zt000.mdb 不能使用（数据库中缺少数据表：";
    QTest::newRow("later version") << QStringList{"zt000.mdb=@newer"}
                                   << "备份文件中的 zt000.mdb 不能使用（数据库版本 99 高于本程序支持的版本";
    QTest::newRow("damaged database") << QStringList{"zt000.mdb=@broken"}
                                      << "备份文件中的 zt000.mdb 不能使用（数据库文件已损坏）";
    QTest::newRow("two databases") << QStringList{"zt000.mdb=@db", "old/zt000.mdb=@db"}
                                   << "备份文件中有不止一个 zt000.mdb，无法确定恢复哪一个";
    QTest::newRow("empty archive") << QStringList{"@empty"} << "备份文件中没有数据库文件 zt000.mdb";

    // Only zt000.mdb is taken, wherever the archive keeps it; nothing else is written.
    QTest::newRow("sub/zt000.mdb") << QStringList{"sub/zt000.mdb=@db"} << "";
    QTest::newRow("../zt000.mdb") << QStringList{"../zt000.mdb=@db"} << "";
    QTest::newRow("../x beside zt000.mdb")
        << QStringList{"../x=@text", "zt000.mdb=@db", "config.ini=@text", "../../x=@text"} << "";
    QTest::newRow("Windows folder") << QStringList{"data\\ZT000.MDB=@db"} << "";
}

void TestRestore::archives()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, message);
    TestDb t;
    Fixture::seed(t);
    QTemporaryDir folder;
    const QString ours = snapshot(t, folder.path());
    const QString backedUp = Fixture::fileContent(ours);
    changeAfterBackup(t);
    const QString current = Fixture::content(t.db());
    const QStringList appFiles = Fixture::files(t.dir());
    // Names an entry could reach outside data/ ("../x", "../../x", "../zt000.mdb").
    const QDir app(t.dir());
    const QStringList reachable{app.filePath("x"), app.filePath("../x"), app.filePath("zt000.mdb")};
    QList<bool> existed;
    for (const QString &path : reachable)
        existed << QFile::exists(path);

    // The contents the rows name.
    const QString archive = folder.filePath("test.bak");
    if (entries == QStringList{"@truncated"} || entries == QStringList{"@flipped"}) {
        Fixture::writeZip(archive, {{"zt000.mdb", Fixture::readFile(ours)}});
        QByteArray bytes = Fixture::readFile(archive);
        if (entries.first() == "@truncated") {
            bytes.truncate(bytes.size() / 2);
        } else {
            for (qsizetype i = 200; i < 400; ++i)
                bytes[i] = char(bytes[i] ^ 0x5a);
        }
        Fixture::writeFile(archive, bytes);
    } else if (entries == QStringList{"@empty"}) {
        // A ZIP file with nothing in it is only its end record (libzip writes no file at all).
        Fixture::writeFile(archive, QByteArray("PK\x05\x06") + QByteArray(18, '\0'));
    } else if (entries == QStringList{"@garbage"}) {
        Fixture::writeFile(archive, QByteArray("这不是压缩文件").repeated(100));
    } else {
        auto makeDb = [&](const QString &name, const QString &sql) {
            const QString path = snapshot(t, folder.path(), name);
            const QString connection = "edit-" + name;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
                db.setDatabaseName(path);
                db.open();
                for (const QString &statement : sql.split(';', Qt::SkipEmptyParts))
                    SqlQuery::run(db, statement);
                db.close();
            }
            QSqlDatabase::removeDatabase(connection);
            return Fixture::readFile(path);
        };
        QList<QPair<QString, QByteArray>> zipped;
        for (const QString &entry : entries) {
            const QString name = entry.section('=', 0, 0);
            const QString what = entry.section('=', 1);
            QByteArray bytes;
            if (what == "@db") {
                bytes = Fixture::readFile(ours);
            } else if (what == "@text") {
                bytes = "不是数据库";
            } else if (what == "@sqlite") {
                bytes = makeDb("other.mdb", "drop table jjdata;drop table gzdata");
            } else if (what == "@newer") {
                bytes = makeDb("newer.mdb", "pragma user_version = 99");
            } else if (what == "@broken") {
                bytes = Fixture::readFile(ours);
                for (qsizetype i = 2 * 4096; i < 3 * 4096; ++i)
                    bytes[i] = char(0xa5);
            }
            zipped.append({name, bytes});
        }
        Fixture::writeZip(archive, zipped);
    }

    TfrmRestore dialog(t.session());
    dialog.show();
    QList<Msg::Record> records;
    const QStringList texts = restoreWithDialog(dialog, archive, &records);
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[0], question(archive));
    QVERIFY(t.dm().isConnected());
    QVERIFY(dialog.isVisible());
    if (message.isEmpty()) {
        QCOMPARE(texts[1], QString("恢复完毕"));
        QCOMPARE(Fixture::content(t.db()), backedUp);
        QCOMPARE(Fixture::fileContent(keptCopy()), current);
        QCOMPARE(Fixture::files(dataDir(t)), (QStringList{"zt000.before-restore.mdb", "zt000.mdb"}));
    } else {
        QVERIFY2(texts[1].startsWith(message) && texts[1].endsWith(kUnchanged), qPrintable(texts[1]));
        QCOMPARE(records[1].caption, QString("错误"));
        QCOMPARE(records[1].icon, Msg::Icon::Error);
        QCOMPARE(Fixture::content(t.db()), current);
        QCOMPARE(Fixture::files(dataDir(t)), QStringList{"zt000.mdb"});
    }
    // Nothing was written outside data/, whatever the entries' names.
    QCOMPARE(Fixture::files(t.dir()), appFiles);
    for (int i = 0; i < reachable.size(); ++i)
        QCOMPARE(QFile::exists(reachable[i]), existed[i]);
}

void TestRestore::olderVersionIsSteppedUp()
{
    TestDb t;
    Fixture::seed(t);
    QTemporaryDir folder;
    const QString copy = snapshot(t, folder.path());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
        db.setDatabaseName(copy);
        db.open();
        SqlQuery::run(db, "pragma user_version = 0");
        db.close();
    }
    QSqlDatabase::removeDatabase("old");
    const QString archive = folder.filePath("old.bak");
    Fixture::writeZip(archive, {{"zt000.mdb", Fixture::readFile(copy)}});
    changeAfterBackup(t);

    TfrmRestore dialog(t.session());
    dialog.show();
    QCOMPARE(restoreWithDialog(dialog, archive), (QStringList{question(archive), "恢复完毕"}));
    QCOMPARE(t.scalar("pragma user_version").toInt(), Schema::CurrentVersion);
    QCOMPARE(t.count("worker"), 2);
}

void TestRestore::noAnswerMissingFileAndCancel()
{
    TestDb t;
    Fixture::seed(t);
    QTemporaryDir folder;
    const QString archive = BackupArchive::create(t.db(), folder.path(), QDateTime::currentDateTime());
    changeAfterBackup(t);
    const QString current = Fixture::content(t.db());
    TfrmRestore dialog(t.session());
    dialog.show();
    {
        // No to the question: nothing changes, the connection stays open.
        Msg::Script s;
        s.file(archive).answer(false);
        click(&dialog, "btnYes");
        QCOMPARE(s.texts(), QStringList{question(archive)});
        QCOMPARE(s.messages[0].icon, Msg::Icon::Question);
    }
    {
        Msg::Script s;
        s.file(folder.filePath("没有这个文件.bak"));
        click(&dialog, "btnYes");
        QCOMPARE(s.texts(), QStringList{"文件不存在"});
        QCOMPARE(s.messages[0].caption, QString("提示"));
        QCOMPARE(s.messages[0].icon, Msg::Icon::Error);
    }
    {
        // The file dialog cancelled.
        Msg::Script s;
        click(&dialog, "btnYes");
        QCOMPARE(s.fileRequests, 1);
        QVERIFY(s.messages.isEmpty());
    }
    QVERIFY(t.dm().isConnected());
    QCOMPARE(Fixture::content(t.db()), current);
    QCOMPARE(Fixture::files(dataDir(t)), QStringList{"zt000.mdb"});

    // Esc closes the dialog; 恢复(&R) is its default button.
    QVERIFY(child<QPushButton>(&dialog, "btnYes")->isDefault());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
}

void TestRestore::keptCopyIsReplacedByTheNextRestore()
{
    TestDb t;
    Fixture::seed(t);
    QTemporaryDir folder;
    const QString first = BackupArchive::create(t.db(), folder.path(), QDateTime(QDate(2015, 1, 3), QTime(8, 0)));
    changeAfterBackup(t);
    const QString second = BackupArchive::create(t.db(), folder.path(), QDateTime(QDate(2015, 1, 3), QTime(9, 0)));
    const QString secondContent = Fixture::content(t.db());
    t.exec("delete from jjdata");
    const QString latest = Fixture::content(t.db());

    TfrmRestore dialog(t.session());
    dialog.show();
    QCOMPARE(restoreWithDialog(dialog, first).value(1), QString("恢复完毕"));
    QCOMPARE(Fixture::fileContent(keptCopy()), latest);
    // Restoring the wrong archive is undone by restoring the right one; the kept copy is now
    // the database the second restore replaced.
    const QString firstContent = Fixture::content(t.db());
    QCOMPARE(restoreWithDialog(dialog, second).value(1), QString("恢复完毕"));
    QCOMPARE(Fixture::content(t.db()), secondContent);
    QCOMPARE(Fixture::fileContent(keptCopy()), firstContent);
    QCOMPARE(Fixture::files(dataDir(t)), (QStringList{"zt000.before-restore.mdb", "zt000.mdb"}));
}

void TestRestore::commandLine()
{
    TestDb t;
    Fixture::seed(t);
    QTemporaryDir folder;
    const QString archive = BackupArchive::create(t.db(), folder.path(), QDateTime::currentDateTime());
    const QString backedUp = Fixture::content(t.db());
    // A database that no longer opens is what a restore from the command line is for.
    t.dm().CloseDatabase();
    const QByteArray garbage = QByteArray("损坏的数据库").repeated(500);
    Fixture::writeFile(AppPaths::databaseFile(), garbage);

    Fixture::Run r = Fixture::cli({"restore", archive, "--dir", t.dir()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, QString("恢复完毕\n"));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(Fixture::readFile(keptCopy()), garbage);
    QCOMPARE(Fixture::fileContent(AppPaths::databaseFile()), backedUp);

    const QString foreign = folder.filePath("foreign.bak");
    Fixture::writeZip(foreign, {{"zt000.mdb", "不是数据库"}});
    r = Fixture::cli({"restore", foreign, "--dir", t.dir()});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, "ERROR: 备份文件中的 zt000.mdb 不能使用（不是数据库文件）" + kUnchanged + "\n");
    QCOMPARE(Fixture::fileContent(AppPaths::databaseFile()), backedUp);

    // A data folder it may not write into: the reason alone, nothing else on standard error.
    const QString data = QDir(t.dir()).filePath("data");
    QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner);
    QStringList command{Fixture::cliPath(), "restore", archive, "--dir", t.dir()};
    if (geteuid() == 0) // root writes anywhere unless it gives that power up
        command = QStringList{"--bounding-set=-dac_override,-dac_read_search", "--"} + command;
    r = Fixture::run(geteuid() == 0 ? "setpriv" : command.takeFirst(), command);
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QString("ERROR: 无法在 %1 中写入文件（没有权限）").arg(data) + kUnchanged + "\n");
    QCOMPARE(Fixture::fileContent(AppPaths::databaseFile()), backedUp);

    r = Fixture::cli({"restore", folder.filePath("none.bak"), "--dir", t.dir()});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QString("ERROR: 文件不存在\n"));
    QCOMPARE(Fixture::cli({"restore", "--dir", t.dir()}).exitCode, 2);
}

QTEST_MAIN(TestRestore)
#include "tst_restore.moc"

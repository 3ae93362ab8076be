// 数据恢复: a backup brought back while the program runs on (its windows closed first), hostile,
// foreign and damaged archives that change nothing, the question, the kept copies of replaced
// databases, leftovers of killed restores, a database open in another program, and jjgz-cli restore.

#include "app/Forms.h"
#include "maintenance/BackupArchive.h"
#include "maintenance/DatabaseCheck.h"
#include "maintenance/Restore.h"
#include "maintenance/RestoreArchive.h"
#include "masterdata/Depart.h"
#include "shell/DataGrid.h"
#include "shell/MainFrm.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppPaths.h"
#include "store/AuditLog.h"
#include "store/FieldLimits.h"
#include "store/RecordSet.h"
#include "store/Schema.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "wages/GzData.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kUnchanged = QStringLiteral("，当前数据未做任何改动。");

QString dataDir(TestDb &t)
{
    return t.dir() + "/data";
}

// The replaced databases kept beside the database, oldest first.
QStringList keptCopies()
{
    return RestoreArchive::keptCopies(AppPaths::databaseFile());
}

QString keptCopy()
{
    return keptCopies().value(keptCopies().size() - 1);
}

// The files of the data folder, kept copies named by their pattern.
QStringList dataFiles(TestDb &t)
{
    static const QRegularExpression kept("^zt000\\.before-restore-\\d{8}_\\d{6}\\.mdb$");
    QStringList names;
    for (const QString &name : Fixture::files(dataDir(t)))
        names << (kept.match(name).hasMatch() ? QString("zt000.before-restore-*.mdb") : name);
    return names;
}

const QStringList kRestoredFiles{"zt000.before-restore-*.mdb", "zt000.mdb"};

int mode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

int progressOf(QDialog &dialog)
{
    return child<QProgressBar>(&dialog, "ProgressBar1")->value();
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
    void typedValuesKeptOnNo();
    void archives_data();
    void archives();
    void olderVersionIsSteppedUp();
    void checkTimeIsBounded();
    void noAnswerMissingFileAndCancel();
    void everyReplacedDatabaseIsKept();
    void leftoversOfKilledRestores();
    void refusedWhileOpenElsewhere();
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

    // The old data is back, the replaced database is kept beside it, nothing else is there; both
    // for their owner alone.
    QVERIFY(t.dm().isConnected());
    QCOMPARE(Fixture::content(t.db()), backedUp);
    QCOMPARE(Fixture::fileContent(keptCopy()), replaced);
    QCOMPARE(dataFiles(t), kRestoredFiles);
    QCOMPARE(mode(AppPaths::databaseFile()), 0600);
    QCOMPARE(mode(keptCopy()), 0600);

    // Handles taken before the restore work on the restored data.
    QCOMPARE(SqlQuery(held, "select count(*) from worker").scalar().toInt(), 2);
    QCOMPARE(SqlQuery(held, "select pvalue from params where pid = 8").scalar().toString(), QString(""));
    QVERIFY(t.dm().qryExec().exec("select count(*) from depart") && t.dm().qryExec().next());
    QCOMPARE(t.dm().qryExec().value(0).toInt(), 2);
    t.dm().qryExec().finish();

    // The department window showed the replaced data: it was closed before the restore. Opened
    // again, it adds a department to the restored database.
    QPointer<TfrmDepart> closed(departs);
    QTRY_VERIFY(closed.isNull());
    QVERIFY(main.mdiArea()->subWindowList().isEmpty());
    main.activateWindow(); // the dialog had it last
    QVERIFY(showActive(&main));
    main.findChild<QAction *>("N18")->trigger();
    departs = qobject_cast<TfrmDepart *>(main.mdiArea()->activeSubWindow()->widget());
    QVERIFY(departs);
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

// A wage sheet with values typed and not yet calculated: the restore asks before it closes the
// window; No keeps the window, its values and the database, and nothing is restored.
void TestRestore::typedValuesKeptOnNo()
{
    TestDb t;
    Fixture::seed(t);
    QTemporaryDir folder;
    const QString archive = BackupArchive::create(t.db(), folder.path(), QDateTime::currentDateTime());
    changeAfterBackup(t);
    t.exec("delete from gzgs"); // 计件工资 is typed, not calculated
    const QString current = Fixture::content(t.db());
    TfrmMain main(t.session(), AppForms(t.session()));
    QVERIFY(showActive(&main));
    main.findChild<QAction *>("mnuGzData")->trigger();
    auto *wages = qobject_cast<TfrmGzData *>(main.mdiArea()->activeSubWindow()->widget());
    QVERIFY(wages);
    QTest::mouseClick(wages->toolBar()->findChild<QToolButton *>("btnLoad"), Qt::LeftButton);
    QCOMPARE(wages->loadedMonth(), (WageMonth{2015, 1}));
    QVERIFY(typeInCell(wages->sheetGrid(), 0, "f1", "1000")); // still in the cell editor

    const QString typed = "2015-01月份输入的数据还没有计算保存，要放弃这些数据吗？";
    ModalScript modal;
    QStringList texts;
    int progress = -1;
    modal.on("TfrmRestore", [&](QDialog *d) -> int {
        d->show();
        Msg::Script s;
        s.file(archive).answer(true).answer(false);
        click(d, "btnYes");
        texts = s.texts();
        progress = progressOf(*d);
        return QDialog::Rejected;
    });
    main.findChild<QAction *>("N21")->trigger();
    QCOMPARE(texts, (QStringList{question(archive), typed, "未恢复数据，当前数据未做任何改动。"}));
    QVERIFY(progress < 100);
    QCOMPARE(Fixture::content(t.db()), current);
    QCOMPARE(dataFiles(t), QStringList{"zt000.mdb"});
    QCOMPARE(main.mdiArea()->subWindowList(), QList<QMdiSubWindow *>{wages->subWindow()});
    QCOMPARE(editorText(wages->sheetGrid()), QString("1000"));

    // Yes lets them go: the window is closed, the backup restored.
    modal.on("TfrmRestore", [&](QDialog *d) -> int {
        d->show();
        Msg::Script s;
        s.file(archive).answer(true).answer(true);
        click(d, "btnYes");
        texts = s.texts();
        return QDialog::Rejected;
    });
    QPointer<TfrmGzData> alive(wages);
    main.findChild<QAction *>("N21")->trigger();
    QCOMPARE(texts, (QStringList{question(archive), typed, "恢复完毕"}));
    QTRY_VERIFY(alive.isNull());
    QCOMPARE(t.count("worker"), 2);
}

void TestRestore::archives_data()
{
    // Entries as name=content: @db a database of ours, @text a text file, @sqlite an SQLite file
    // of another program, @newer ours from a later version, @broken ours with a damaged page,
    // @padded ours followed by 64 MiB of zeros, @sql:S1|S2... ours changed by the statements.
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
        << QStringList{"zt000.mdb=@sqlite"}
        << "备份文件中的 zt000.mdb 不能使用（不是本程序的数据库：缺少数据表 jjdata；缺少数据表 gzdata；缺少索引";
    QTest::newRow("later version") << QStringList{"zt000.mdb=@newer"}
                                   << "备份文件中的 zt000.mdb 不能使用（数据库版本 99 高于本程序支持的版本";
    QTest::newRow("damaged database") << QStringList{"zt000.mdb=@broken"}
                                      << "备份文件中的 zt000.mdb 不能使用（数据库文件已损坏）";
    QTest::newRow("two databases") << QStringList{"zt000.mdb=@db", "old/zt000.mdb=@db"}
                                   << "备份文件中有不止一个 zt000.mdb，无法确定恢复哪一个";
    QTest::newRow("empty archive") << QStringList{"@empty"} << "备份文件中没有数据库文件 zt000.mdb";
    // Two entries of one name (written as zt000.mdX and renamed in the archive's bytes), which a
    // ZIP reader's consistency check refuses as such: said as what it is.
    QTest::newRow("zt000.mdb twice") << QStringList{"zt000.mdb=@db", "zt000.mdX=@db"}
                                     << "备份文件中有不止一个 zt000.mdb，无法确定恢复哪一个";
    QTest::newRow("another name twice") << QStringList{"zt000.mdb=@db", "readme.txt=@text", "readme.txX=@text"}
                                        << "备份文件中有两个同名的文件“readme.txt”，不是本程序的备份";

    // Ours in name only: the structure is compared with the program's own before anything of the
    // file runs, and the differences are named.
    const QString unusable = "备份文件中的 zt000.mdb 不能使用（";
    const QString foreign = unusable + "不是本程序的数据库：";
    QTest::newRow("trigger deleting piece-work")
        << QStringList{"zt000.mdb=@sql:create trigger tr_calc after insert on gzdata begin delete from jjdata; end"}
        << foreign + "多出触发器 tr_calc）";
    // (not sl: the triggers that keep the piece-work totals read it, and SQLite keeps it for them)
    QTest::newRow("column missing") << QStringList{"zt000.mdb=@sql:alter table jjdata drop column price"}
                                    << foreign + "数据表 jjdata 缺少列 price）";
    QTest::newRow("column of another type")
        << QStringList{"zt000.mdb=@sql:drop table jjgz|create table jjgz (gzcode integer not null, gzname text)|"
                       "create unique index ux_jjgz_gzcode on jjgz(gzcode)"}
        << foreign + QString("数据表 jjgz 的列 gzcode 的类型为 integer（应为 varchar(%1)）；数据表 jjgz 的列 gzname "
                             "的类型为 text（应为 varchar(%2)））")
                         .arg(FieldLimits::Code)
                         .arg(FieldLimits::SpecName);
    QTest::newRow("column added") << QStringList{"zt000.mdb=@sql:alter table worker add salary float"}
                                  << foreign + "数据表 worker 多出列 salary）";
    QTest::newRow("foreign column in gzdata") << QStringList{"zt000.mdb=@sql:alter table gzdata add bonus float default 0"}
                                              << foreign + "数据表 gzdata 的列 bonus 不是工资项目列）";
    QTest::newRow("item column with a default of its own")
        << QStringList{"zt000.mdb=@sql:alter table gzdata add f2 float default 100"}
        << foreign + "数据表 gzdata 的列 f2 不是工资项目列）";
    QTest::newRow("item column with a constraint")
        << QStringList{"zt000.mdb=@sql:alter table gzdata add f2 varchar(10) check (length(f2) < 5)"}
        << foreign + "数据表 gzdata 的定义（约束、列的顺序或属性）与本程序的不同）";
    // Every row would cost a second of CPU in SQLite's check and in every later save.
    QTest::newRow("costly CHECK constraint")
        << QStringList{QString("zt000.mdb=@sql:drop table params|create table params (pid integer not null check "
                               "(length(hex(zeroblob(100000000))) > 0), pvalue varchar(%1) collate nocase)|"
                               "create unique index ux_params_pid on params(pid)")
                           .arg(FieldLimits::ParamValue)}
        << foreign + "数据表 params 的定义（约束、列的顺序或属性）与本程序的不同）";
    QTest::newRow("table added") << QStringList{"zt000.mdb=@sql:create table notes(x)"}
                                 << foreign + "多出数据表 notes）";
    QTest::newRow("view added") << QStringList{"zt000.mdb=@sql:create view v_pay as select * from gzdata"}
                                << foreign + "多出视图 v_pay）";
    QTest::newRow("index added") << QStringList{"zt000.mdb=@sql:create index ix_f1 on gzdata(f1)"}
                                 << foreign + "多出索引 ix_f1）";
    QTest::newRow("index changed")
        << QStringList{"zt000.mdb=@sql:drop index ux_gzdata_month|create index ux_gzdata_month on gzdata(xyear)"}
        << foreign + "索引 ux_gzdata_month 的定义与本程序的不同）";
    QTest::newRow("statistics") << QStringList{"zt000.mdb=@sql:analyze"} << foreign + "多出数据表 sqlite_stat1）";
    // Nobody could sign in to it, nor reset a password.
    QTest::newRow("no administrator") << QStringList{"zt000.mdb=@sql:delete from operator where opername = 'admin'"}
                                      << unusable + "数据库中没有管理员 admin）";
    // Nor could admin sign in with a password no hash of ours holds.
    for (const auto &[name, value] : {std::pair{"empty", "''"}, std::pair{"x", "'x'"}, std::pair{"NULL", "null"},
                                      std::pair{"MD5", "'21232f297a57a5a743894a0e4a801fc3'"}})
        QTest::newRow(qPrintable(QString("admin's password %1").arg(name)))
            << QStringList{QString("zt000.mdb=@sql:update operator set pwd = %1 where opername = 'admin'").arg(value)}
            << unusable + "数据库中管理员 admin 的密码无效）";
    // A valid database and a lot after it: refused before the zeros are written anywhere.
    QTest::newRow("zeros after the database") << QStringList{"zt000.mdb=@padded"}
                                              << unusable + "文件比其中的数据库长 67108864 字节）";

    // Wage items of both kinds, as this and earlier releases add and drop them, are ours.
    QTest::newRow("wage item columns")
        << QStringList{"zt000.mdb=@sql:alter table gzdata add f2 varchar(12) collate nocase|alter table gzdata add f3 "
                       "float default 0|alter table gzdata add f4 varchar(20)|alter table gzdata drop column f3|"
                       "alter table gzdata add f5 varchar(8) collate nocase"}
        << "";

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
    QString backedUp = Fixture::fileContent(ours);
    changeAfterBackup(t);
    const QString current = Fixture::content(t.db());
    const QByteArray databaseBytes = Fixture::readFile(AppPaths::databaseFile());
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
        // The database backed up, changed by the statements.
        auto makeDb = [&](const QString &name, const QString &sql, QChar separator = ';') {
            const QString path = QDir(folder.path()).filePath(name);
            QFile::remove(path);
            QFile::copy(ours, path);
            const QString connection = "edit-" + name;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
                db.setDatabaseName(path);
                db.open();
                for (const QString &statement : sql.split(separator, Qt::SkipEmptyParts))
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
            } else if (what.startsWith("@sql:")) {
                bytes = makeDb("changed.mdb", what.mid(5), '|');
                backedUp = Fixture::fileContent(QDir(folder.path()).filePath("changed.mdb"));
            } else if (what == "@padded") {
                bytes = Fixture::readFile(ours) + QByteArray(64 << 20, '\0');
            } else if (what == "@broken") {
                bytes = Fixture::readFile(ours);
                for (qsizetype i = 2 * 4096; i < 3 * 4096; ++i)
                    bytes[i] = char(0xa5);
            }
            zipped.append({name, bytes});
        }
        Fixture::writeZip(archive, zipped);
        // An entry whose name ends in X takes the name of the one before it.
        QByteArray bytes = Fixture::readFile(archive);
        for (qsizetype i = 1; i < zipped.size(); ++i)
            if (zipped[i].first.endsWith('X'))
                bytes.replace(zipped[i].first.toUtf8(), zipped[i - 1].first.toUtf8());
        Fixture::writeFile(archive, bytes);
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
        QCOMPARE(progressOf(dialog), 100);
        QCOMPARE(Fixture::content(t.db()), backedUp);
        QCOMPARE(Fixture::fileContent(keptCopy()), current);
        QCOMPARE(dataFiles(t), kRestoredFiles);
    } else {
        QVERIFY2(texts[1].startsWith(message) && texts[1].endsWith(kUnchanged), qPrintable(texts[1]));
        QCOMPARE(records[1].caption, QString("错误"));
        QCOMPARE(records[1].icon, Msg::Icon::Error);
        // The progress stays where the restore stopped.
        QVERIFY(progressOf(dialog) < 100);
        QCOMPARE(Fixture::readFile(AppPaths::databaseFile()), databaseBytes);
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
        // What the first release had: the columns and tables of later versions and their rows go
        // (the columns first: dropping one checks the triggers, which read the totals table).
        for (const char *column : {"zjlx", "lzdate"})
            SqlQuery::run(db, QString("alter table worker drop column %1").arg(column));
        SqlQuery::run(db, "drop index if exists ix_jjdata_orderno");
        for (const char *index : {"ix_jjdata_teamid", "ix_jjdata_jb", "ix_jjdata_rk"})
            SqlQuery::run(db, QString("drop index if exists %1").arg(index));
        for (const char *column : {"provisional", "teamid", "teamwt", "jbkind", "rkind", "reason"})
            SqlQuery::run(db, QString("alter table jjdata drop column %1").arg(column));
        SqlQuery::run(db, "alter table jjgx drop column rwprice");
        for (const char *table : {"gzyf", "taxrate", "bklayout", "oplog", "jjsum", "wageparam", "taxlayout", "taxmap",
                                  "taxperson", "jjprice", "reprice", "repriceline", "jjorder", "jjbundle", "jjclaim", "team",
                                  "teammember", "teamrec", "jjreason"})
            SqlQuery::run(db, QString("drop table %1").arg(table));
        for (const char *trigger : {"tr_jjsum_add", "tr_jjsum_drop", "tr_jjsum_change"})
            SqlQuery::run(db, QString("drop trigger %1").arg(trigger));
        SqlQuery::run(db, "delete from roles where roleid in (1007, 1013, 1309, 1311, 1313, 1315, 1317, 1319, 1513, 1517, 1519, 1909, 1009, 1011)");
        SqlQuery::run(db, "delete from params where pid in (20, 21, 22, 23, 24)");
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
    // The piece-work totals were made from the restored records.
    QVERIFY(t.count("jjdata") > 0);
    QCOMPARE(t.scalar("select sum(n) from jjsum").toInt(), t.count("jjdata"));
    QCOMPARE(t.scalar("select kind from oplog").toString(), QString("restore"));
}

// However a file of our structure makes SQLite's check work, the check stops in its time.
void TestRestore::checkTimeIsBounded()
{
    TestDb t;
    {
        Transaction tr(t.db());
        SqlQuery insert(t.db(), "insert into jjdata(pid, dt, gzcode, gxcode, wkcode, price, sl, je, opername)"
                                " values(:pid, '2015-01-03 00:00:00', '0001', '01', '0001', 1.5, 10, 15, 'admin')");
        for (int pid = 1; pid <= 20000; ++pid)
            insert.bind(":pid", pid).exec();
        tr.commit();
    }
    QTemporaryDir folder;
    const QString copy = snapshot(t, folder.path());
    QCOMPARE(CheckDatabaseFile(copy), QString());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(CheckDatabaseFile(copy, 1), QString("检查超过 1 秒仍未完成，已停止"));
    QVERIFY(clock.elapsed() < 1000);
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

void TestRestore::everyReplacedDatabaseIsKept()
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
    QCOMPARE(keptCopies().size(), 1);
    QCOMPARE(Fixture::fileContent(keptCopy()), latest);
    // Restoring the wrong archive twice still leaves the way back from the first restore.
    const QString firstContent = Fixture::content(t.db());
    QCOMPARE(restoreWithDialog(dialog, second).value(1), QString("恢复完毕"));
    QCOMPARE(Fixture::content(t.db()), secondContent);
    QStringList kept = keptCopies();
    QCOMPARE(kept.size(), 2);
    QCOMPARE(Fixture::fileContent(kept[0]), latest);
    QCOMPARE(Fixture::fileContent(kept[1]), firstContent);

    // The newest few are kept: the oldest go.
    for (int i = 0; i < RestoreArchive::KeptCopies; ++i)
        QCOMPARE(restoreWithDialog(dialog, i % 2 ? second : first).value(1), QString("恢复完毕"));
    QCOMPARE(keptCopies().size(), RestoreArchive::KeptCopies);
    QVERIFY(!keptCopies().contains(kept[0]) && !keptCopies().contains(kept[1]));
    QCOMPARE(Fixture::fileContent(keptCopy()), secondContent); // replaced by the last restore of `first`
    QCOMPARE(Fixture::content(t.db()), firstContent);
    for (const QString &copy : keptCopies())
        QCOMPARE(mode(copy), 0600);
}

// What killed restores leave in the data folder goes with the next restore, and only that.
void TestRestore::leftoversOfKilledRestores()
{
    TestDb t;
    Fixture::seed(t);
    QTemporaryDir folder;
    const QString archive = BackupArchive::create(t.db(), folder.path(), QDateTime::currentDateTime());
    const QStringList leftovers{"zt000.restore-a1B2c3.mdb", "zt000.restore-a1B2c3.mdb-journal",
                                "zt000.before-restore-20150103_142530.mdb.part"};
    const QStringList others{"zt000.restore-a1B2c3d.mdb", "zt000.restore-.mdb", "zt001.restore-a1B2c3.mdb",
                             "zt000.restore-a1B2c3.mdb.bak", "zt000.before-restore-2015.mdb.part", "说明.txt",
                             "zt000.before-restore-20150103_142530.mdb"};
    for (const QString &name : leftovers + others)
        Fixture::writeFile(QDir(dataDir(t)).filePath(name), "x");

    TfrmRestore dialog(t.session());
    dialog.show();
    QCOMPARE(restoreWithDialog(dialog, archive).value(1), QString("恢复完毕"));
    QStringList expected = others + QStringList{"zt000.mdb"} + QStringList{QFileInfo(keptCopy()).fileName()};
    expected.sort();
    QCOMPARE(Fixture::files(dataDir(t)), expected);
}

// A restore while another program has the database open would leave that program on a file
// that is gone: refused, from the window and from the command line, with nothing changed.
void TestRestore::refusedWhileOpenElsewhere()
{
    TestDb t;
    Fixture::seed(t);
    QTemporaryDir folder;
    const QString archive = BackupArchive::create(t.db(), folder.path(), QDateTime::currentDateTime());
    changeAfterBackup(t);
    const QString current = Fixture::content(t.db());
    const QByteArray bytes = Fixture::readFile(AppPaths::databaseFile());
    const QString refusal = "数据库正在另一个程序中打开，请先关闭该程序" + kUnchanged;

    {
        // Another program (a second connection, as a second instance has) works on it.
        TdmMain other;
        QVERIFY(other.ConnectDatabase());
        TfrmRestore dialog(t.session());
        dialog.show();
        QList<Msg::Record> records;
        QCOMPARE(restoreWithDialog(dialog, archive, &records), (QStringList{question(archive), refusal}));
        QCOMPARE(records[1].caption, QString("错误"));
        QVERIFY(progressOf(dialog) < 100);
        QCOMPARE(Fixture::readFile(AppPaths::databaseFile()), bytes);
        QVERIFY(t.dm().isConnected());
        QVERIFY(other.isConnected());
    }

    // jjgz-cli restore while this program has it open: another process.
    Fixture::Run r = Fixture::cli({"restore", archive, "--dir", t.dir()});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, "ERROR: " + refusal + "\n");
    QCOMPARE(Fixture::readFile(AppPaths::databaseFile()), bytes);
    QCOMPARE(Fixture::content(t.db()), current);
    QCOMPARE(dataFiles(t), QStringList{"zt000.mdb"});

    // Alone again, the window restores.
    TfrmRestore dialog(t.session());
    dialog.show();
    QCOMPARE(restoreWithDialog(dialog, archive).value(1), QString("恢复完毕"));
    QCOMPARE(t.count("worker"), 2);
    // The program holds the database as before: the command line is still refused.
    QCOMPARE(Fixture::cli({"restore", archive, "--dir", t.dir()}).exitCode, 1);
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

    // Nobody can sign in to it: its folder's owner restores, named as the system account. The
    // archive is named as typed here (relative), logged with its whole path.
    Fixture::Run r = Fixture::cli({"restore", QDir::current().relativeFilePath(archive), "--dir", t.dir()});
    QVERIFY2(r.err.startsWith("注意：原来的数据库无法打开（") &&
                 r.err.contains("），恢复时没有登录，操作日志记为系统用户 "),
             qPrintable(r.err));
    QCOMPARE(r.out, QString("恢复完毕\n"));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(Fixture::readFile(keptCopy()), garbage);
    QCOMPARE(Fixture::fileContent(AppPaths::databaseFile()), backedUp);
    const auto lastEntry = [&](AuditRecord *out) {
        QVERIFY2(t.dm().ConnectDatabase(), qPrintable(t.dm().lastConnectError()));
        *out = AuditLog::list(t.db(), {}).last();
        t.dm().CloseDatabase();
    };
    AuditRecord entry;
    lastEntry(&entry);
    QCOMPARE(entry.kind, QString("restore"));
    QCOMPARE(entry.object, QDir::toNativeSeparators(archive));
    QVERIFY(!entry.opername.isEmpty());
    // A database that opens: the operator signs in, and is named.
    r = Fixture::cli({"restore", archive, "--dir", t.dir()});
    QCOMPARE(r.err, QString());
    lastEntry(&entry);
    QCOMPARE(QStringList({entry.kind, entry.opername}), (QStringList{"restore", "admin"}));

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

// The session: sign-in replaces operator, date and permissions in one place and says so; a
// restore closes and reopens the database under it; programs share the database until one
// claims it alone; a file put in place of the database is noticed.

#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/FileLock.h"
#include "store/Session.h"
#include "store/Sql.h"
#include "tests/support/TestDb.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <cstdio>

class TestSession : public QObject {
    Q_OBJECT
private slots:
    void signInReplacesOperatorDateAndPermissions()
    {
        TestDb t;
        t.insert(QStringLiteral("rolelist"), {{"opername", "张三"}, {"roleid", 1301}});
        Session &s = t.session();
        QSignalSpy signedIn(&s, &Session::signedIn);
        QVERIFY(s.isAdministrator());
        QVERIFY(s.hasPermission(PermissionId::PieceSummary));

        s.signIn(QStringLiteral("张三"), QDate(2015, 2, 1));
        QCOMPARE(signedIn.size(), 1);
        QCOMPARE(s.CurrentOperatorName(), QStringLiteral("张三"));
        QCOMPARE(s.BusinessDate(), QDate(2015, 2, 1));
        QVERIFY(!s.isAdministrator());
        QVERIFY(s.hasPermission(PermissionId::PieceQuery));
        QVERIFY(!s.hasPermission(PermissionId::PieceSummary));

        s.signIn(QStringLiteral("Admin"), QDate(2015, 3, 1));
        QVERIFY(s.isAdministrator());
        QVERIFY(s.hasPermission(PermissionId::PieceSummary));
    }

    void closeAndReopenTheDatabase()
    {
        TestDb t;
        Session &s = t.session();
        QSignalSpy closing(&s, &Session::databaseClosing);
        QSignalSpy opened(&s, &Session::databaseOpened);
        const QString path = s.databasePath();
        QCOMPARE(path, AppPaths::databaseFile());

        s.closeDatabase();
        QCOMPARE(closing.size(), 1);
        QVERIFY(!s.database().isOpen());

        // A file that is not there: nothing opens, and the reason is kept.
        QVERIFY(!s.openDatabase(path + QStringLiteral(".missing")));
        QCOMPARE(opened.size(), 0);
        QVERIFY(s.lastConnectError().startsWith(QStringLiteral("找不到数据库文件")));

        QVERIFY(s.openDatabase(path));
        QCOMPARE(opened.size(), 1);
        QVERIFY(s.database().isOpen());
        QCOMPARE(t.count(QStringLiteral("operator")), 1);
        // The operator stays signed in across the reopening.
        QCOMPARE(s.CurrentOperatorName(), QStringLiteral("admin"));
    }

    // Each connection is another program as far as the lock goes (a second instance, jjgz-cli).
    void programsShareTheDatabaseUntilOneClaimsItAlone()
    {
        TestDb t;
        const QString lockFile = AppPaths::lockFileFor(AppPaths::databaseFile());
        QCOMPARE(lockFile, t.dir() + QStringLiteral("/data/zt000.lock"));
        TdmMain other;
        QVERIFY(other.ConnectDatabase());
        QVERIFY_THROWS_EXCEPTION(AppError, Session::SoleUse(t.session()));
        try {
            Session::SoleUse refused(other.session());
            QFAIL("claimed while another program has the database open");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QStringLiteral("数据库正在另一个程序中打开，请先关闭该程序"));
        }
        QVERIFY(t.dm().isConnected() && other.isConnected());

        other.CloseDatabase();
        {
            Session::SoleUse sole(t.session());
            // Kept across the closing and reopening of a restore.
            t.session().closeDatabase();
            QVERIFY(FileLock::isHeldElsewhere(lockFile));
            QVERIFY(t.session().openDatabase(AppPaths::databaseFile()));
            // A program starting meanwhile waits for it, then gives up.
            QElapsedTimer clock;
            clock.start();
            QVERIFY(!other.ConnectDatabase());
            QVERIFY(clock.elapsed() >= TdmMain::BusyTimeoutMs - 100);
            QCOMPARE(other.lastConnectError(), QStringLiteral("数据库正在另一个程序中恢复或初始化，请稍后再试"));
        }
        // Shared again: the other program opens, and may not claim it alone either.
        QVERIFY(other.ConnectDatabase());
        QVERIFY_THROWS_EXCEPTION(AppError, Session::SoleUse(other.session()));
        // A closed connection holds nothing.
        t.dm().CloseDatabase();
        { Session::SoleUse sole(other.session()); }
    }

    // Another program puts another file where the database was (a copy, an older release's
    // restore): the connection would go on with the file that is gone.
    void aFileInPlaceOfTheDatabaseIsNoticed()
    {
        TestDb t;
        Session &s = t.session();
        QVERIFY(!s.databaseReplaced());
        const QString path = AppPaths::databaseFile();
        const QString other = t.dir() + QStringLiteral("/other.mdb");
        SqlQuery(t.db(), QStringLiteral("vacuum into :p")).bind(QStringLiteral(":p"), other).exec();
        t.exec(QStringLiteral("update params set pvalue = '旧的' where pid = 8"));
        QVERIFY(!s.databaseReplaced()); // writing is no replacing
        QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        QVERIFY(s.databaseReplaced());

        QSignalSpy opened(&s, &Session::databaseOpened);
        QVERIFY(s.reconnect());
        QCOMPARE(opened.size(), 1);
        QVERIFY(!s.databaseReplaced());
        QCOMPARE(t.scalar(QStringLiteral("select pvalue from params where pid = 8")).toString(), QString());

        // Removed altogether: nothing to reconnect to.
        QVERIFY(QFile::remove(path));
        QVERIFY(s.databaseReplaced());
        QVERIFY(!s.reconnect());
        QVERIFY(s.lastConnectError().startsWith(QStringLiteral("找不到数据库文件")));
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"

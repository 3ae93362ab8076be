// The session: sign-in replaces operator, date and permissions in one place and says so; a
// restore closes and reopens the database under it.

#include "store/AppPaths.h"
#include "store/Session.h"
#include "tests/support/TestDb.h"

#include <QSignalSpy>
#include <QtTest>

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
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"

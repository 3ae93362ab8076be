/*
 * Session keeps the signed-in operator's name and business date and hands every connection step to
 * the DatabaseLink it holds by reference, which must outlive it. Only signIn changes the name and
 * date. closeDatabase and openDatabase wrap the link's calls in the databaseClosing and
 * databaseOpened signals, and reconnect chains them on the stored path.
 */
#include "store/Session.h"

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/DBFun.h"
#include "store/Operators.h"

Session::Session(DatabaseLink &link, QObject *parent) : QObject(parent), m_link(link) {}

QSqlDatabase Session::database() const
{
    return m_link.linkedDatabase();
}

QString Session::databasePath() const
{
    return m_link.linkedPath();
}

bool Session::isAdministrator() const
{
    return IsAdministrator(m_operatorName);
}

bool Session::hasPermission(PermissionId id) const
{
    return HasPermission(database(), m_operatorName, id);
}

// This is the default check on the linked database: any failure of Operators::signIn gives this
// one reason, never a more specific one.
QString DatabaseLink::checkOperator(const QString &operno, const QString &password)
{
    return Operators::signIn(linkedDatabase(), operno, password) ? QString() : QStringLiteral("密码不正确");
}

QString Session::checkSignIn(const QString &operno, const QString &password)
{
    return m_link.checkOperator(operno, password);
}

// The link is told first, so if it throws, the old operator and date stay. database() is read
// after it, so the audit actor is set on whatever connection the link now gives.
void Session::signIn(const QString &operatorName, const QDate &businessDate)
{
    m_link.operatorSignedIn(operatorName);
    m_operatorName = operatorName;
    m_businessDate = businessDate;
    AuditLog::setActor(database(), operatorName);
    emit signedIn();
}

void Session::closeDatabase()
{
    emit databaseClosing();
    m_link.closeLink();
}

bool Session::openDatabase(const QString &path)
{
    if (!m_link.openLink(path))
        return false;
    emit databaseOpened();
    return true;
}

QString Session::lastConnectError() const
{
    return m_link.linkFailure();
}

// A failed claim throws from the constructor, so no destructor runs and releaseSole is not called
// for it.
Session::SoleUse::SoleUse(Session &session, const QString &path) : m_session(session)
{
    if (!session.m_link.claimSole(path))
        throw AppError(openElsewhereText());
}

Session::SoleUse::~SoleUse()
{
    m_session.m_link.releaseSole();
}

QString Session::openElsewhereText()
{
    return QStringLiteral("数据库正在另一个程序中打开，请先关闭该程序");
}

void Session::setViewCloser(std::function<bool(bool ask)> closer)
{
    m_viewCloser = std::move(closer);
}

bool Session::closeViews(bool ask)
{
    return !m_viewCloser || m_viewCloser(ask);
}

bool Session::databaseReplaced() const
{
    return m_link.linkReplaced();
}

// The path is read before closing and reopened as it stands, so a file replaced there is picked
// up.
bool Session::reconnect()
{
    const QString path = databasePath();
    closeDatabase();
    return openDatabase(path);
}

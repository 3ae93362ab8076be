#include "store/Session.h"

#include "store/DBFun.h"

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

void Session::signIn(const QString &operatorName, const QDate &businessDate)
{
    m_operatorName = operatorName;
    m_businessDate = businessDate;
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

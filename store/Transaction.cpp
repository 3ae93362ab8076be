#include "store/Transaction.h"

#include "store/AppError.h"
#include "store/ServerHandle.h"
#include "store/Sql.h"

#include <QSqlError>
#include <QSqlQuery>

Transaction::Transaction(QSqlDatabase db) : m_db(std::move(db))
{
    // SQLite: the write lock is taken at the start. Only there does a database that another
    // program is writing to get waited for (the busy timeout); a transaction that has read first
    // is refused at once when it comes to write ("database is locked"), as SQLite never makes a
    // reader wait for a writer that may itself be waiting for the reader.
    if (m_db.driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery begin(m_db);
        if (!begin.exec(QStringLiteral("begin immediate")))
            throw DbError(SqlErrorText(begin.lastError()));
    } else {
        ServerWrites::settle(m_db);
        if (!m_db.transaction()) {
            const QString lost = ServerLink::lostText(m_db);
            throw DbError(lost.isEmpty() ? SqlErrorText(m_db.lastError()) : lost);
        }
    }
    m_open = true;
}

Transaction::~Transaction()
{
    if (m_open) {
        // Rows a writer still holds belonged to this transaction.
        ServerWrites::discard(m_db);
        m_db.rollback();
    }
}

void Transaction::commit()
{
    if (!m_open)
        return;
    QString err;
    try {
        // Rows a writer still holds go in before the commit; a refused one undoes the whole.
        ServerWrites::settle(m_db);
    } catch (const DbError &e) {
        err = e.message();
    }
    // On SQLite through a statement of our own: the driver's commit reports a failure without
    // the engine's code, so a disk that fills up at the commit would not be said in plain words.
    if (!err.isEmpty()) {
        // refused before the commit: rolled back below
    } else if (m_db.driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery commit(m_db);
        if (!commit.exec(QStringLiteral("commit")))
            err = SqlErrorText(commit.lastError());
    } else if (!m_db.commit()) {
        err = SqlErrorText(m_db.lastError());
    }
    if (!err.isEmpty()) {
        ServerWrites::discard(m_db);
        m_db.rollback();
        m_open = false;
        const QString lost = ServerLink::lostText(m_db);
        throw DbError(lost.isEmpty() ? err : lost);
    }
    m_open = false;
}

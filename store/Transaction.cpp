#include "store/Transaction.h"

#include "store/AppError.h"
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
    } else if (!m_db.transaction()) {
        throw DbError(SqlErrorText(m_db.lastError()));
    }
    m_open = true;
}

Transaction::~Transaction()
{
    if (m_open)
        m_db.rollback();
}

void Transaction::commit()
{
    if (!m_open)
        return;
    // On SQLite through a statement of our own: the driver's commit reports a failure without
    // the engine's code, so a disk that fills up at the commit would not be said in plain words.
    QString err;
    if (m_db.driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery commit(m_db);
        if (!commit.exec(QStringLiteral("commit")))
            err = SqlErrorText(commit.lastError());
    } else if (!m_db.commit()) {
        err = SqlErrorText(m_db.lastError());
    }
    if (!err.isEmpty()) {
        m_db.rollback();
        m_open = false;
        throw DbError(err);
    }
    m_open = false;
}

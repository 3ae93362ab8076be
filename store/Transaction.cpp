#include "store/Transaction.h"

#include "store/AppError.h"
#include "store/Sql.h"

#include <QSqlError>

Transaction::Transaction(QSqlDatabase db) : m_db(std::move(db))
{
    if (!m_db.transaction())
        throw DbError(SqlErrorText(m_db.lastError()));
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
    if (!m_db.commit()) {
        const QString err = SqlErrorText(m_db.lastError());
        m_db.rollback();
        m_open = false;
        throw DbError(err);
    }
    m_open = false;
}

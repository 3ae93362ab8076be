#pragma once

#include <QSqlDatabase>

// Writes that belong together:
//
//   Transaction t(db);
//   ...statements...
//   t.commit();
//
// Leaving the scope without commit() (an exception, an early return) rolls everything back,
// so a failed save leaves the database as it was. A transaction is for writing: it takes the
// database's write lock when it begins, waiting while another program writes.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

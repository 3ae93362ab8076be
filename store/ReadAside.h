#pragma once

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <future>

// A read that can run on a connection of its own beside the work of this one: two statements of
// a long calculation read at the same time on two processors. Only on a database file that this
// connection has no transaction open on: another connection would not see what that transaction
// has written. Elsewhere (the server, a database in memory, inside a transaction) the read runs
// here when its result is asked for.
//
//   ReadAside<Rows> year(db, [&](const QSqlDatabase &c) { return readYear(c); });
//   ...                     // other reads on db meanwhile
//   Rows rows = year.get(); // waits; rethrows what the read threw
template <class T>
class ReadAside {
public:
    using Read = std::function<T(const QSqlDatabase &)>;
    ReadAside(const QSqlDatabase &db, Read read);
    T get();

private:
    QSqlDatabase m_db;
    Read m_read;
    std::future<T> m_aside;
};

namespace ReadAsideDetail {
// Whether db can be read from a second connection now (see ReadAside).
bool possible(const QSqlDatabase &db);
// Runs read on a connection of its own, made like db's (by its connection name), in this thread.
void onOwnConnection(const QString &connectionName, const std::function<void(const QSqlDatabase &)> &read);
} // namespace ReadAsideDetail

template <class T>
ReadAside<T>::ReadAside(const QSqlDatabase &db, Read read) : m_db(db), m_read(std::move(read))
{
    if (!ReadAsideDetail::possible(db))
        return;
    m_aside = std::async(std::launch::async, [name = db.connectionName(), read = m_read] {
        T result;
        ReadAsideDetail::onOwnConnection(name, [&](const QSqlDatabase &own) { result = read(own); });
        return result;
    });
}

template <class T>
T ReadAside<T>::get()
{
    return m_aside.valid() ? m_aside.get() : m_read(m_db);
}

/*
 * Runs one SQL statement and hands out its rows one at a time over one of three paths chosen in
 * the constructor: a native SQLite statement, a libpq connection, or a QSqlQuery for other
 * drivers. Each accessor dispatches on which of m_stmt, m_server or m_query is set. On the libpq
 * path nothing is sent until the first next(). Asking for columns before then describes the
 * statement through an unnamed prepare. The destructor drains unread results so the connection can
 * take another statement. cell() gives values without a QVariant where it can, while value()
 * always builds one.
 */
#include "store/RowReader.h"

#include "store/AppError.h"
#include "store/DbDate.h"
#include "store/Dialect.h"
#include "store/ServerHandle.h"
#include "store/Sql.h"
#include "store/SqliteHandle.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <charconv>
#include <cmath>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <vector>

namespace {

// Binds by the value's type: Bool and every integer kind as int64, floats as double, bytes as a
// blob, dates and date-times in the database text form, and anything else as UTF-8 text.
// SQLITE_TRANSIENT makes SQLite copy the bytes, since the temporaries die at the end of each
// statement.
void bindValue(sqlite3 *h, sqlite3_stmt *st, int index, const QVariant &v)
{
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(st, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(st, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate:
            rc = sqlite3_bind_text(st, index, DbDateText(v.toDate()).toUtf8().constData(), -1, SQLITE_TRANSIENT);
            break;
        case QMetaType::QDateTime:
            rc = sqlite3_bind_text(st, index, DbDateTimeText(v.toDateTime()).toUtf8().constData(), -1,
                                   SQLITE_TRANSIENT);
            break;
        default: {
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    // The error text is the connection's; the caller finalizes the statement.
    if (rc != SQLITE_OK)
        throw DbError(SqliteErrorText(h));
}


// Type numbers of the server's built-in types (its catalogue, pg_type).
enum : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    RegprocOid = 24,
    OidOid = 26,
    XidOid = 28,
    CidOid = 29,
    Float4Oid = 700,
    Float8Oid = 701,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    TimeTzOid = 1266,
    NumericOid = 1700,
};

// What Qt's driver makes of a column of the type, so that callers get the same values on this
// path as through QSqlQuery.
QMetaType::Type metaTypeOf(Oid type)
{
    switch (type) {
    case BoolOid:
        return QMetaType::Bool;
    case Int8Oid:
        return QMetaType::LongLong;
    case Int2Oid:
    case Int4Oid:
    case OidOid:
    case RegprocOid:
    case XidOid:
    case CidOid:
        return QMetaType::Int;
    // numeric is handed out as a double, so digits beyond double precision are lost on this path.
    case NumericOid:
    case Float4Oid:
    case Float8Oid:
        return QMetaType::Double;
    case DateOid:
        return QMetaType::QDate;
    case TimeOid:
    case TimeTzOid:
        return QMetaType::QTime;
    case TimestampOid:
    case TimestampTzOid:
        return QMetaType::QDateTime;
    case ByteaOid:
        return QMetaType::QByteArray;
    // Any other type, text and unknown ones alike, is handed out as a string.
    default:
        return QMetaType::QString;
    }
}

QVariant serverValue(QMetaType::Type type, const char *text, int length)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::LongLong: {
        // Qt's driver gives a bigint that is not negative as unsigned; a signed one serves the
        // callers alike and is what SQLite gives.
        qint64 v = 0;
        // A value that does not parse leaves v at 0. Int columns are parsed as 64-bit and then cut
        // to int.
        std::from_chars(text, text + length, v);
        return type == QMetaType::Int ? QVariant(int(v)) : QVariant(v);
    }
    case QMetaType::Double: {
        double v = 0;
        const char *begin = text;
        // from_chars takes no sign for the infinities the server writes as "-Infinity".
        const bool negative = length > 0 && *begin == '-';
        if (negative)
            ++begin;
        // Text that does not parse gives NaN. With the minus stripped, "-1.5" parses as 1.5 and is
        // negated back.
        if (std::from_chars(begin, text + length, v).ec != std::errc())
            v = qQNaN();
        return negative ? -v : v;
    }
    case QMetaType::Bool:
        // The server writes booleans as "t" or "f".
        return length > 0 && text[0] == 't';
    case QMetaType::QByteArray: {
        size_t size = 0;
        // bytea arrives in its escaped text form; the decoded bytes live in libpq memory, so they
        // are copied before it is freed.
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        QByteArray b(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return b;
    }
    case QMetaType::QDate:
        return QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate);
    case QMetaType::QTime:
        return QTime::fromString(QString::fromLatin1(text, length), Qt::ISODate);
    case QMetaType::QDateTime: {
        QString t = QString::fromLatin1(text, length);
        // ISODate parsing needs a "T" between date and time where the server writes a space. A
        // value with an offset is converted to local time.
        t.replace(QLatin1Char(' '), QLatin1Char('T'));
        QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
        return dt.timeSpec() == Qt::LocalTime ? dt : dt.toLocalTime();
    }
    default:
        return QString::fromUtf8(text, length);
    }
}

// A bound value as the server takes it: text (null for null), a blob as bytes.
struct ServerParam {
    QByteArray data;
    // A null parameter is sent as a null pointer.
    bool null = false;
    // Set only for byte arrays, which are sent in binary format rather than as text.
    bool binary = false;
};

ServerParam serverParam(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {{}, true, false};
    switch (v.typeId()) {
    case QMetaType::Bool:
        // Doubles use the shortest text that reads back to the same value, and NaN and the
        // infinities are spelled the way the server writes them.
        return {v.toBool() ? "1" : "0"};
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isnan(d))
            return {"NaN"};
        if (std::isinf(d))
            return {d > 0 ? "Infinity" : "-Infinity"};
        return {QByteArray::number(d, 'g', QLocale::FloatingPointShortest)};
    }
    case QMetaType::QByteArray:
        return {v.toByteArray(), false, true};
    case QMetaType::QDate:
        return {DbDateText(v.toDate()).toUtf8()};
    case QMetaType::QDateTime:
        return {DbDateTimeText(v.toDateTime()).toUtf8()};
    default:
        return {v.toString().toUtf8()};
    }
}

} // namespace

// State of one statement on a libpq connection: its text and parameters, the column description
// once known, and the current single-row result.
struct RowReader::Server {
    PGconn *conn = nullptr;
    QByteArray sql;
    std::vector<ServerParam> params;
    // The columns, from the statement's description or its first result.
    bool described = false;
    std::vector<QString> names;
    std::vector<Oid> types;
    std::vector<QMetaType::Type> kinds;
    // Each result column's source table and column number; readDeclared matches the catalogue rows
    // on both.
    std::vector<Oid> tables;
    std::vector<int> tableColumns;
    bool declaredRead = false;
    std::vector<QString> declared;
    // Sent, and the last result has not come yet.
    bool started = false;
    bool finished = false;
    // Owned here, and freed only when the next result is fetched or the reader ends.
    PGresult *row = nullptr;

    ~Server()
    {
        // PQclear accepts a null result, so a reader that never fetched a row needs no check.
        PQclear(row);
        if (started && !finished) {
            // The rows not read are let go by; the connection is free again after them.
            while (PGresult *r = PQgetResult(conn))
                PQclear(r);
        }
    }

    void takeColumns(const PGresult *r)
    {
        // Called on every row, but the vectors are filled only once, from whichever of describe()
        // or the first result comes first.
        if (described)
            return;
        const int n = PQnfields(r);
        names.resize(size_t(n));
        types.resize(size_t(n));
        kinds.resize(size_t(n));
        tables.resize(size_t(n));
        tableColumns.resize(size_t(n));
        for (int c = 0; c < n; ++c) {
            names[size_t(c)] = QString::fromUtf8(PQfname(r, c));
            types[size_t(c)] = PQftype(r, c);
            kinds[size_t(c)] = metaTypeOf(types[size_t(c)]);
            tables[size_t(c)] = PQftable(r, c);
            tableColumns[size_t(c)] = PQftablecol(r, c);
        }
        described = true;
    }

    // The columns before the statement runs: the server parses it and tells.
    void describe()
    {
        // Once the statement is sent the connection is busy with its rows, so no prepare may go
        // out then.
        if (described || started)
            return;
        ServerWrites::settle(conn);
        // The empty name prepares the unnamed statement, which the next unnamed prepare replaces;
        // only its description is used, and the statement itself runs later through
        // PQsendQueryParams.
        PGresult *r = PQprepare(conn, "", sql.constData(), int(params.size()), nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            fail(r);
        PQclear(r);
        r = PQdescribePrepared(conn, "");
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            fail(r);
        takeColumns(r);
        PQclear(r);
    }

    [[noreturn]] void fail(PGresult *r)
    {
        // Takes the result's error when there is a result, else the connection's, and frees the
        // result before throwing.
        const QString err = r ? ServerErrorText(r) : ServerErrorText(conn);
        PQclear(r);
        throw DbError(err);
    }

    // The declared types of the table columns the result columns come from, in one look-up.
    void readDeclared()
    {
        if (declaredRead)
            return;
        describe();
        declared.assign(names.size(), QString());
        // Collects the source tables into one array literal such as {16384,16390}, so a single
        // catalogue query covers them all. Columns from expressions have no table and are left
        // out.
        QByteArray wanted;
        for (const Oid t : tables)
            if (t != InvalidOid)
                wanted += (wanted.isEmpty() ? "" : ",") + QByteArray::number(t);
        if (!wanted.isEmpty()) {
            wanted = '{' + wanted + '}';
            const char *values[1] = {wanted.constData()};
            PGresult *r = PQexecParams(conn,
                                       "select attrelid, attnum, format_type(atttypid, atttypmod) from pg_attribute"
                                       " where attrelid = any(cast($1 as oid[])) and attnum > 0",
                                       1, nullptr, values, nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                fail(r);
            for (int i = 0; i < PQntuples(r); ++i) {
                const Oid table = Oid(strtoul(PQgetvalue(r, i, 0), nullptr, 10));
                const int column = atoi(PQgetvalue(r, i, 1));
                // format_type can put quotes round a name, and they are dropped here; citext is
                // given as varchar.
                QString type = QString::fromUtf8(PQgetvalue(r, i, 2)).remove(QLatin1Char('"'));
                if (type == QLatin1String("citext"))
                    type = QStringLiteral("varchar");
                // A catalogue row fills every result column drawn from that table column; columns
                // from expressions keep an empty type.
                for (size_t c = 0; c < names.size(); ++c)
                    if (tables[c] == table && tableColumns[c] == column)
                        declared[c] = type;
            }
            PQclear(r);
        }
        declaredRead = true;
    }

    void start()
    {
        ServerWrites::settle(conn);
        std::vector<const char *> values(params.size());
        std::vector<int> lengths(params.size()), formats(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            // libpq reads text values up to their terminating zero, so the lengths matter only for
            // the binary byte arrays.
            values[i] = params[i].null ? nullptr : params[i].data.constData();
            lengths[i] = int(params[i].data.size());
            formats[i] = params[i].binary ? 1 : 0;
        }
        // Sends without waiting; the results are fetched one by one in next().
        if (!PQsendQueryParams(conn, sql.constData(), int(params.size()), nullptr, values.data(), lengths.data(),
                               formats.data(), 0))
            fail(nullptr);
        started = true;
        // One row at a time: a large result is not held by libpq beside the caller's copy.
        PQsetSingleRowMode(conn);
    }

    bool next()
    {
        if (finished)
            return false;
        if (!started)
            start();
        // The previous row is freed only now, so text pointers from cell() stay valid until the
        // next call.
        PQclear(row);
        row = PQgetResult(conn);
        if (!row) {
            // The end came without the server's word that the rows were all sent: a statement
            // run on the connection meanwhile took the rest away.
            finished = true;
            throw DbError(QStringLiteral("读取数据时连接被另一条语句占用，结果不完整"));
        }
        switch (PQresultStatus(row)) {
        // Each row comes as its own single-tuple result.
        case PGRES_SINGLE_TUPLE:
            takeColumns(row);
            return true;
        // The final result ends the rows, with COMMAND_OK for a statement that returns none. The
        // remaining results are drained so the connection is free.
        case PGRES_TUPLES_OK:
        case PGRES_COMMAND_OK:
            takeColumns(row);
            PQclear(row);
            row = nullptr;
            while (PGresult *r = PQgetResult(conn))
                PQclear(r);
            finished = true;
            return false;
        // An error ends the statement as well, and the results after it are drained before
        // throwing.
        default: {
            const QString err = ServerErrorText(row);
            PQclear(row);
            row = nullptr;
            while (PGresult *r = PQgetResult(conn))
                PQclear(r);
            finished = true;
            throw DbError(err);
        }
        }
    }

    QVariant value(int column) const
    {
        // Out-of-range columns and nulls both give an invalid QVariant.
        if (!row || column < 0 || column >= PQnfields(row) || PQgetisnull(row, 0, column))
            return QVariant();
        return serverValue(kinds[size_t(column)], PQgetvalue(row, 0, column), PQgetlength(row, 0, column));
    }

    Cell cell(int column) const
    {
        Cell c;
        if (!row || column < 0 || column >= PQnfields(row))
            return c;
        if (PQgetisnull(row, 0, column)) {
            c.kind = Cell::Null;
            return c;
        }
        const char *text = PQgetvalue(row, 0, column);
        const int size = PQgetlength(row, 0, column);
        // Dates and timestamps without a zone go as raw text for the caller's date check. bytea,
        // times and zoned timestamps leave the Cell as constructed, so callers convert them
        // through value().
        switch (types[size_t(column)]) {
        case DateOid:
        case TimestampOid:
            c.kind = Cell::DateTime;
            c.text = text;
            c.size = size;
            return c;
        case ByteaOid:
        case TimeOid:
        case TimeTzOid:
        case TimestampTzOid:
            return c;
        default:
            break;
        }
        // Other types follow their mapped kind. Strings go as raw UTF-8, and numbers only when the
        // whole text parses, so a numeric too large for a double is left to value().
        switch (kinds[size_t(column)]) {
        case QMetaType::QString:
            c.kind = Cell::Text;
            c.text = text;
            c.size = size;
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            if (std::from_chars(text, text + size, c.integer).ptr == text + size)
                c.kind = Cell::Integer;
            break;
        case QMetaType::Double: {
            const auto [end, error] = std::from_chars(text, text + size, c.real);
            if (error == std::errc() && end == text + size)
                c.kind = Cell::Double;
            break;
        }
        default:
            break;
        }
        return c;
    }
};

RowReader::RowReader(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds)
{
    // A closed database throws, with the lost-connection text when there is one.
    if (!db.isOpen()) {
        const QString lost = ServerLink::lostText(db);
        throw DbError(lost.isEmpty() ? QStringLiteral("数据库未连接") : lost);
    }
    // The path is picked here: SQLite first, then the server, else QSqlQuery.
    if (sqlite3 *h = SqliteHandle(db)) {
        m_stmt = SqlitePrepare(h, sql);
        try {
            for (auto it = binds.cbegin(); it != binds.cend(); ++it) {
                // SQLite's parameter names include their prefix character, so keys look like
                // ":rowid". Names the statement does not use are skipped.
                const int index = sqlite3_bind_parameter_index(m_stmt, it.key().toUtf8().constData());
                if (index > 0)
                    bindValue(h, m_stmt, index, it.value());
            }
        } catch (...) {
            // The destructor does not run when a constructor throws, so the statement is finalized
            // here.
            sqlite3_finalize(m_stmt);
            throw;
        }
        m_columns = sqlite3_column_count(m_stmt);
        return;
    }
    if (PGconn *conn = ServerHandle(db)) {
        m_server = std::make_unique<Server>();
        m_server->conn = conn;
        QStringList names;
        // The placeholder names come back in order, so params line up by position. A name missing
        // from binds yields an invalid QVariant and is sent as null.
        m_server->sql = ServerStatement(Dialect::adapt(db, sql), &names);
        for (const QString &name : std::as_const(names))
            m_server->params.push_back(serverParam(binds.value(name)));
        return;
    }
    // Other drivers run the statement at once and keep the executed query.
    SqlQuery q(db, sql);
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    m_query = std::make_unique<QSqlQuery>(q.raw());
    m_columns = m_query->record().count();
}

RowReader::~RowReader()
{
    // The server state goes first, which drains any unread results.
    m_server.reset();
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    if (m_query)
        m_query->finish();
}

int RowReader::columnCount() const
{
    // On the server path the count comes from describe(), which prepares the statement on first
    // use.
    if (m_server) {
        m_server->describe();
        return int(m_server->names.size());
    }
    return m_columns;
}

QString RowReader::columnName(int column) const
{
    if (m_stmt)
        return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
    if (m_server) {
        m_server->describe();
        return m_server->names.at(size_t(column));
    }
    return m_query->record().fieldName(column);
}

QString RowReader::declaredType(int column) const
{
    if (m_stmt) {
        const char *t = sqlite3_column_decltype(m_stmt, column);
        return t ? QString::fromUtf8(t) : QString();
    }
    if (m_server) {
        // Looked up before the rows come; once they are coming the connection is busy.
        if (m_server->started && !m_server->finished && !m_server->declaredRead)
            return QString();
        // The types are read once and kept, so later calls also answer while rows are coming.
        m_server->readDeclared();
        return m_server->declared.at(size_t(column));
    }
    return QString();
}

QMetaType RowReader::metaType(int column) const
{
    // SQLite gives no column type before a row; readRows maps the invalid QMetaType to Variant
    // when no declared type is known.
    if (m_stmt)
        return QMetaType();
    if (m_server) {
        m_server->describe();
        return QMetaType(m_server->kinds.at(size_t(column)));
    }
    return m_query->record().field(column).metaType();
}

bool RowReader::next()
{
    if (m_server)
        return m_server->next();
    if (!m_stmt)
        return m_query->next();
    // SQLite would start the statement over when stepped past its end.
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    // Any result other than a row ends the reader, so an error is not stepped again.
    m_done = true;
    if (rc == SQLITE_DONE)
        return false;
    throw DbError(SqliteErrorText(sqlite3_db_handle(m_stmt)));
}

QVariant RowReader::value(int column) const
{
    if (m_server)
        return m_server->value(column);
    if (!m_stmt) {
        const QVariant v = m_query->value(column);
        // A driver null is handed out as an invalid QVariant, as on the other paths.
        return v.isNull() ? QVariant() : v;
    }
    // Values follow the storage class of this row's cell, not the declared type, so one column can
    // yield different kinds from row to row.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, column);
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
    }
    default:
        return QVariant();
    }
}

RowReader::Cell RowReader::cell(int column) const
{
    if (m_server)
        return m_server->cell(column);
    Cell c;
    // The QSqlQuery path gives no plain cells, so the Cell is left as constructed.
    if (!m_stmt)
        return c;
    // One call into the statement, then the value's own accessors (the statement's would each
    // enter the connection again); the connection is used by this thread alone.
    sqlite3_value *v = sqlite3_column_value(m_stmt, column);
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        c.kind = Cell::Null;
        break;
    case SQLITE_INTEGER:
        c.kind = Cell::Integer;
        c.integer = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        c.kind = Cell::Double;
        c.real = sqlite3_value_double(v);
        break;
    // The text belongs to SQLite and stays valid only until the statement steps again.
    case SQLITE_TEXT:
        c.kind = Cell::Text;
        c.text = reinterpret_cast<const char *>(sqlite3_value_text(v));
        c.size = sqlite3_value_bytes(v);
        break;
    // Blobs are left as constructed and read through value().
    default:
        break;
    }
    return c;
}

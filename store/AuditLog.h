#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <utility>

// The operation log (table oplog): who did what, when, to what, and what changed. An entry is
// written in the transaction of the change it records, so the two stand or fall together:
//
//   Transaction t(db);
//   ...the change...
//   AuditLog::append(db, {AuditKind::ItemAdded, item.bracketText(), QString()});
//   t.commit();
//
// Every kind is named here, in AuditKind, and given its key and text in AuditLog.cpp. Closing
// and reopening a month, for one:
//
//   AuditLog::append(db, {AuditKind::MonthClosed, WageMonthText(month), QString()});
//   AuditLog::append(db, {AuditKind::MonthReopened, WageMonthText(month), QStringLiteral("原因：") + reason});
//
// The program never changes or deletes an entry. Each entry carries a hash over its own fields
// and the hash of the entry before it (its prevhash), so that an entry changed, put in or taken
// out breaks the chain; verify() walks it and names the first break. The hash is an HMAC-SHA-256
// with a key kept outside the database (LogKeys on SQLite; on a server a key only the owner role
// reads, used by the server's own function that writes every entry), so that whoever changes
// the file without the key cannot make a chain that checks again. Entries written before keys
// existed carry a plain SHA-256 and are checked as such. The end of the log is anchored outside
// the database too (anchor(): each backup, month close and "audit --seal"), so that a log cut
// short behind an anchor is found as well.
//
// What no check can find: a change by someone who holds the key (on SQLite the user's own
// configuration folder, on a server the owner role) and every anchor file that knows the log;
// and entries written after the last anchor that are taken away from the end.
enum class AuditKind {
    SignIn,
    SignInFailed,
    WageCalculated, // calculated and saved
    WageSaved,
    WageRegenerated,
    WageCarried,
    MonthClosed,
    MonthReopened, // the reason in the detail
    ItemAdded,
    ItemModified,
    ItemDeleted,
    FormulaAdded,
    FormulaModified,
    FormulaDeleted,
    OperatorAdded,
    OperatorDeleted,
    PasswordChanged,
    GrantsChanged,
    ParamsChanged,
    WageParamAdded,
    WageParamModified,
    WageParamDeleted,
    PieceAdded,
    PieceModified,
    PieceDeleted,
    PieceImported,
    Backup,
    Restore,
    DataInit,
    PaySlipLayoutSaved,   // a pay slip template written (the file in the object)
    PaySlipLayoutRemoved, // a pay slip template put aside
    PaySlipFilesWritten,  // the month's slips written as one file per worker (never a password)
    TaxFileWritten,    // the month's tax declaration file
    TaxPersonsWritten, // the person file, for the workers it names
    TaxMappingSaved,   // the wage items a tax file column takes
    // Master data: what an entry's detail holds is every field of a row added or deleted, and
    // each field a modify changed, before and after.
    DepartAdded,
    DepartModified,
    DepartDeleted,
    SpecAdded,
    SpecModified,
    SpecDeleted,
    ProcessAdded,
    ProcessModified,
    ProcessDeleted,
    CommonProcessAdded,
    CommonProcessModified,
    CommonProcessDeleted,
    WorkerAdded,
    WorkerModified,
    WorkerDeleted,
    TaxRatesChanged,
    PriceAdded,           // a price of the price book, with the day it holds from
    PriceSettled,         // a provisional price replaced on its own day (before and after)
    PriceDeleted,
    Repriced, // records given another price: the run's count and totals; each record in repriceline
    OrderAdded,    // a production order with its bundles
    OrderModified, // the fields and bundles changed
    OrderDeleted,
    TeamAdded,
    TeamModified,
    TeamDeleted,
    TeamPieceAdded,    // a team record with its members' shares
    TeamPieceModified,
    TeamPieceDeleted,
    DefectReasonAdded, // 次品原因
    DefectReasonModified,
    DefectReasonDeleted,
};

struct AuditEntry {
    AuditKind kind = AuditKind::SignIn;
    QString object; // what was acted on: a month, an item, an operator, a file
    QString detail; // what changed: "before → after" where there is a before
    // Who acted; empty: the operator acting on the connection (setActor).
    QString opername = QString();
};

// An entry as stored.
struct AuditRecord {
    qint64 seq = 0;
    QString dt; // yyyy-MM-dd HH:mm:ss
    QString opername;
    QString kind; // the key ("signin")
    QString object;
    QString detail;
    QString prevhash;
    QString hash;
    QString keyid; // the key of its HMAC; empty: a plain SHA-256 (written before keys existed)
};

struct AuditFilter {
    QDate from; // whole days; invalid: no bound
    QDate to;
    QString opername;
    QString kind; // a key or its text; empty: every kind
    QString text; // found in the object or the detail
};

// The first break of the chain; ok when there is none.
struct AuditCheck {
    bool ok = true;
    // Not a break that was found, but entries whose key this PC does not have (a database
    // brought from another user or PC): they cannot be vouched for.
    bool unverifiable = false;
    qint64 entries = 0;  // entries read
    qint64 seq = 0;      // the entry where the chain breaks
    QString problem;     // what was found there, as the user reads it
    qint64 keyedFrom = 0; // the first entry with a keyed hash; 0: none
    QString anchor;       // the last anchor checked, as the user reads it; empty: none known
};

namespace AuditLog {

// The key stored in oplog.kind and its text ("signin", "登录").
QString key(AuditKind kind);
QString text(AuditKind kind);
// The text of a stored key (the key itself when it is none of ours).
QString textOfKey(const QString &key);
// Every kind's text, in the order of the enum: the window's choice list.
QStringList kindTexts();
// The key of a kind given by key or text, in any letter case; empty when it is none.
QString keyOf(const QString &keyOrText);

// Who acts on a connection: the operator signed in (Session::signIn sets it), or the command
// line's user. Kept per connection name, so that every test database has its own.
void setActor(const QSqlDatabase &db, const QString &opername);
QString actor(const QSqlDatabase &db);

// Writes the entry in the caller's transaction (which must be open): the next number, the
// time, the chain hash. Throws DbError; the caller's transaction then rolls back.
void append(const QSqlDatabase &db, const AuditEntry &entry);
// An entry that records no change of its own (a sign-in, a backup): append in a transaction
// of its own.
void record(const QSqlDatabase &db, const AuditEntry &entry);

// The entries of the filter, oldest first.
QList<AuditRecord> list(const QSqlDatabase &db, const AuditFilter &filter);

// The hash an entry without a key should carry: SHA-256 in lower-case hex over its fields and
// prevhash.
QString hashOf(const AuditRecord &record);
// The same as HMAC-SHA-256 with a key.
QString macOf(const AuditRecord &record, const QByteArray &key);
// Walks the chain from the first entry, stops at the first break; then holds the log against the
// anchors this PC knows of it.
AuditCheck verify(const QSqlDatabase &db);
// What verify() found, as one line for the user: "操作日志完好，共N条记录…", "操作日志已被其他程序
// 改动：…" or "无法校验操作日志：…".
QString verdict(const AuditCheck &check);

// Where the keys and anchors of a connection's database are kept apart (see LogKeys): the
// database file's own path; for a connection to a file that is to take another file's place (a
// restore writing into the archive's copy), the place it is going to.
QString placeOf(const QSqlDatabase &db);
void setPlace(const QSqlDatabase &db, const QString &databaseFile);

// Records the number and hash of the log's last entry outside the database (LogKeys) with what
// recorded it ("数据备份", "结账", "封记"). Returns the entry's number, 0 when the log is empty.
// Throws AppError when the anchor cannot be written.
qint64 anchor(const QSqlDatabase &db, const QString &what);
// The same where an anchor that cannot be written must not undo what was done (a backup, a
// month closed): a warning instead.
void anchorQuietly(const QSqlDatabase &db, const QString &what);

// How a value is said in an entry: "空" for nothing.
QString valueText(const QString &value);
// "name：before → after", or empty text when they are equal.
QString change(const QString &name, const QString &before, const QString &after);

// A row of master data as an entry says it: its fields in order, each a name and the value as
// text. fields() is "name：value；..." (a row added or deleted); changes() the fields that
// differ, "name：before → after；..." (a row modified; empty when none does).
using FieldValues = QList<std::pair<QString, QString>>;
QString fields(const FieldValues &row);
QString changes(const FieldValues &before, const FieldValues &after);

} // namespace AuditLog

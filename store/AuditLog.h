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
// The program never changes or deletes an entry. Each entry carries a SHA-256 over its own
// fields and the hash of the entry before it (its prevhash), so that an entry changed, put in
// or taken out by another tool breaks the chain; verify() walks it and names the first break.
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
    qint64 entries = 0; // entries read
    qint64 seq = 0;     // the entry where the chain breaks
    QString problem;    // what was found there, as the user reads it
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

// The hash an entry should carry: SHA-256 in lower-case hex over its fields and prevhash.
QString hashOf(const AuditRecord &record);
// Walks the chain from the first entry; stops at the first break.
AuditCheck verify(const QSqlDatabase &db);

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

#pragma once

#include "piecework/PieceworkRecords.h"
#include "piecework/TeamRecords.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// Scanning piece-work where it is done (扫码录入, jjgz-cli scan): a worker's card chooses the
// worker, and each stub of a bundle ticket scanned after it is one piece-work record of that
// worker - the order's spec, the stub's process, the bundle's count, the book's price of the day -
// saved at once together with the stub's claim (jjclaim), so that no stub is paid twice. Two
// stations on one database: the claim's unique index lets one of them win, and the other is
// refused with the name of who claimed it.
//
//   ScanStation station(db, session.CurrentOperatorName(), session.BusinessDate());
//   const ScanOutcome a = station.scan("8100013");    // worker 0001 (a card)
//   const ScanOutcome b = station.scan("2131231214"); // a stub: saved, or refused with the reason
//
// A team's card (班组卡) chooses the team instead: each stub then saves one team record
// (TeamRecords), split among all the team's members by its usual split, in the same transaction
// as the claim.
//
// A refusal saves nothing. A claim whose record is gone (deleted in the register) does not count.

// The current worker - or team - as the window shows it, with what it has on the day so far.
struct ScanWorker {
    QString wkcode;           // a team: the team's code
    QString wkname;           // a team: the team's name
    QString bmname;
    bool team = false;
    QStringList members;      // a team's members, "[0001]张三", in the team's order
    int todayCount = 0;       // the records of the day, however they were made (a team: team records)
    double todayAmount = 0;   // their amount
};

// A record made by a scan, with what names it.
struct ScanRecord {
    PieceworkRow row; // a team record: wkcode the team's code, pid its first member's record
    TeamRecord team;  // a team record as saved (tid 0 for a worker's record)
    QString orderno;
    int bundleno = 0;
    qint64 bundleId = 0;
    QString gzname;
    QString gxname;
    QString wkname;
    QString color;
    QString size;
    QDateTime claimed;
};

struct ScanOutcome {
    enum class Kind { Worker, Saved, Refused };
    Kind kind = Kind::Refused;
    QString message; // what happened, in one line: the refusal, or what was saved or chosen
    ScanWorker worker; // the current worker after the scan (Worker, Saved)
    ScanRecord record; // Saved
};

class ScanStation {
public:
    // Records are made under operatorName, dated day (the business date).
    ScanStation(const QSqlDatabase &db, const QString &operatorName, const QDate &day);

    // One scanned line: a card or a stub. Refusals come back as outcomes; a database failure is
    // thrown (DbError), with nothing saved.
    ScanOutcome scan(const QString &line);

    const std::optional<ScanWorker> &worker() const { return m_worker; }
    QDate day() const { return m_day; }

    // The records this station saved and has not taken back, oldest first.
    const QList<ScanRecord> &records() const { return m_records; }

    // Takes back the last record this station saved: the record and its claim deleted and logged,
    // in one transaction. Throws AppError when there is none, StaleDataError when it was changed
    // or deleted elsewhere (then it is forgotten here), ClosedMonthError; DbError.
    ScanRecord undoLast();

    // The message of a stub claimed before: "该工序已由 张三 于 2015-01-03 10:15:02 领取".
    static QString claimedText(const QString &wkname, const QDateTime &when);

private:
    ScanOutcome chooseWorker(const QString &wkcode);
    ScanOutcome chooseTeam(const QString &tmcode);
    ScanWorker readTeam(const QString &tmcode) const;
    // Saves the team record of a stub, in the caller's transaction.
    void saveTeamRecord(ScanRecord &rec);
    ScanOutcome claim(qint64 bundleId, const QString &gxcode);
    // The worker as stored now and the day's records so far, into w (names empty when the worker
    // is gone); the refusal when they are gone or have left, otherwise empty text.
    QString readWorker(const QString &wkcode, ScanWorker *w) const;
    // The live claim of the stub, or none: its worker's name and when.
    std::optional<std::pair<QString, QDateTime>> liveClaim(qint64 bundleId, const QString &gxcode) const;
    // Inside the save's transaction: the refusal of a stub claimed by a live record, or empty text;
    // a claim whose record was deleted since is removed so that the stub may be claimed again.
    QString refuseClaimed(qint64 bundleId, const QString &gxcode);

    QSqlDatabase m_db;
    QString m_operator;
    QDate m_day;
    std::optional<ScanWorker> m_worker;
    QList<ScanRecord> m_records;
};

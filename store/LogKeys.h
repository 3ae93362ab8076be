#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// What the operation log is checked against that lies outside the database, in the user's own
// configuration folder ($XDG_CONFIG_HOME/jjgz/oplog, normally ~/.config/jjgz/oplog; the folder
// 0700, the files 0600):
//
// - the keys of an SQLite database's log (file "keys"): each entry written there carries an
//   HMAC-SHA-256 made with the key of its database's place, so that an entry changed, forged or
//   re-chained with a program that lacks the key no longer checks. A key is made for a database
//   file the first time it needs one (when the file is made, or at the first entry after an
//   upgrade) and kept for good; entries name the key they were made with, so a file moved here
//   from another place of this user is still checked. (On a server the key is the server's,
//   held where only the owner role and its functions read it.)
// - the anchors of a database's log (one file per place): the number and hash of its last
//   entry, written at each backup, month close and "audit --seal", so that a log cut short or
//   rewritten behind the last entry the program saw is found even when the chain itself still
//   holds.
namespace LogKeys {

// The folder; made private when it is made.
QString folder();

struct Key {
    QString id;         // 16 hex digits, stored with each entry made with it
    qint64 from = 0;    // the first entry made with it
    QString place;      // the database it was made for (canonical file path)
    QByteArray secret;  // 32 random bytes
};

// Every key of this user, oldest first.
QList<Key> keys();
// The key with this id; an empty id when there is none.
Key find(const QString &id);
// The newest key made for the place; an empty id when there is none.
Key newestFor(const QString &place);
// A new random key for the place, from the given entry on, added to the file. Throws AppError
// when the file cannot be written.
Key make(const QString &place, qint64 from);
// A key from elsewhere (a database moved here), kept under its own id unless it is known.
void keep(const Key &key);

struct Anchor {
    QDateTime at;  // when it was written
    qint64 seq = 0;
    QString hash;
    QString what;  // what wrote it: 数据备份, 结账, 封记
};
// The anchors of the place, oldest first.
QList<Anchor> anchors(const QString &place);
// Appends an anchor (the file synced before it returns). Throws AppError when it cannot be
// written.
void addAnchor(const QString &place, const Anchor &anchor);

} // namespace LogKeys

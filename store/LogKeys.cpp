/*
 * Keeps the log keys and anchors as text files in a private configuration folder. The keys file
 * holds one tab-separated line per key: id, first entry, percent-encoded place and base64 secret.
 * Each place gets its own anchors file, which starts with a "#" line naming the place. Nothing is
 * ever rewritten in place: every writer appends through appendLines, which creates the file, syncs
 * it and sets its mode. Readers skip blank lines and "#" lines and drop malformed ones, and every
 * path is built through folder().
 */
#include "store/LogKeys.h"

#include "store/AppError.h"
#include "store/FileModes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

namespace LogKeys {

namespace {

const QString kKeysFile = QStringLiteral("keys");

QString keysPath()
{
    return QDir(folder()).filePath(kKeysFile);
}

// One file per place, named by a hash of it; its first line says which place it is for.
QString anchorsPath(const QString &place)
{
    // The file name uses the first 32 hex digits of the SHA-256 of the place; the full place is
    // kept in the file's "#" header.
    const QByteArray h = QCryptographicHash::hash(place.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QDir(folder()).filePath(QString::fromLatin1(h) + QStringLiteral(".anchors"));
}

QList<QByteArray> lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> out;
    // A missing file gives an empty list, so keys() and anchors() return nothing instead of
    // throwing; the anchors header is skipped because it starts with "#".
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            out << line;
    return out;
}

// Appends whole lines to a private file: O_APPEND, so that two programs adding at the same time
// both keep what they wrote; synced before returning.
void appendLines(const QString &path, const QByteArray &text, const QString &what)
{
    // Called only for its side effect: it creates the folder before the file is opened.
    folder();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    qsizetype done = 0;
    while (ok && done < text.size()) {
        // A partial write resumes from done; EINTR is retried, and a zero or failed write ends the
        // loop with ok false.
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    // The mode is set again after writing, since the 0600 given to open applies only when the file
    // is created and is reduced by the umask.
    FileModes::makeFilePrivate(path);
    if (!ok)
        throw AppError(QStringLiteral("无法写入%1（%2）").arg(what, QDir::toNativeSeparators(path)));
}

Key keyOf(const QByteArray &line)
{
    const QList<QByteArray> f = line.split('\t');
    Key k;
    // A line with fewer than four fields, or a secret that is not 32 bytes, gives an empty id, and
    // keys() drops it.
    if (f.size() < 4)
        return k;
    const QByteArray secret = QByteArray::fromBase64(f[3]);
    if (secret.size() != crypto_auth_hmacsha256_KEYBYTES)
        return k;
    k.id = QString::fromLatin1(f[0]);
    k.from = f[1].toLongLong();
    k.place = QUrl::fromPercentEncoding(f[2]);
    k.secret = secret;
    return k;
}

QByteArray lineOf(const Key &k)
{
    // The place is percent-encoded so that tabs or newlines in a path cannot break the fields.
    return k.id.toLatin1() + '\t' + QByteArray::number(k.from) + '\t' + QUrl::toPercentEncoding(k.place) + '\t' +
           k.secret.toBase64() + '\n';
}

} // namespace

QString folder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString dir = QDir(base).filePath(QStringLiteral("jjgz/oplog"));
    // The parent jjgz folder is made private only when the oplog folder is newly created; oplog
    // itself is made private on every call.
    if (!QFileInfo::exists(dir)) {
        QDir().mkpath(dir);
        FileModes::makeFolderPrivate(QDir(base).filePath(QStringLiteral("jjgz")));
    }
    FileModes::makeFolderPrivate(dir);
    return dir;
}

QList<Key> keys()
{
    QList<Key> out;
    for (const QByteArray &line : lines(keysPath()))
        if (const Key k = keyOf(line); !k.id.isEmpty())
            out << k;
    return out;
}

Key find(const QString &id)
{
    for (const Key &k : keys())
        if (k.id == id)
            return k;
    return {};
}

Key newestFor(const QString &place)
{
    Key found;
    // keys() returns file order, so the last match is the key that was appended most recently.
    for (const Key &k : keys())
        if (k.place == place)
            found = k;
    return found;
}

Key make(const QString &place, qint64 from)
{
    if (sodium_init() < 0)
        throw AppError(QStringLiteral("密码库初始化失败"));
    Key k;
    unsigned char id[8];
    randombytes_buf(id, sizeof id);
    // Eight random bytes written as hex give the 16-digit id.
    k.id = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(id), sizeof id).toHex());
    k.from = from;
    k.place = place;
    k.secret.resize(crypto_auth_hmacsha256_KEYBYTES);
    randombytes_buf(k.secret.data(), size_t(k.secret.size()));
    appendLines(keysPath(), lineOf(k), QStringLiteral("操作日志的密钥"));
    return k;
}

void keep(const Key &key)
{
    // Only the id is compared: a key whose id is already in the file is not added, even if its
    // secret differs.
    if (key.id.isEmpty() || !find(key.id).id.isEmpty())
        return;
    appendLines(keysPath(), lineOf(key), QStringLiteral("操作日志的密钥"));
}

QList<Anchor> anchors(const QString &place)
{
    QList<Anchor> out;
    for (const QByteArray &line : lines(anchorsPath(place))) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < 4)
            continue;
        Anchor a;
        a.at = QDateTime::fromString(QString::fromLatin1(f[0]), Qt::ISODate);
        a.seq = f[1].toLongLong();
        a.hash = QString::fromLatin1(f[2]);
        a.what = QString::fromUtf8(f[3]);
        // An anchor is kept only when its timestamp parses as ISO and its seq is positive.
        if (a.at.isValid() && a.seq > 0)
            out << a;
    }
    return out;
}

void addAnchor(const QString &place, const Anchor &a)
{
    const QString path = anchorsPath(place);
    QByteArray text;
    // The header is written only when the file is new, so it goes out in the same append as the
    // first anchor.
    if (!QFileInfo::exists(path))
        text += "# " + place.toUtf8().replace('\n', ' ') + '\n';
    text += a.at.toString(Qt::ISODate).toLatin1() + '\t' + QByteArray::number(a.seq) + '\t' + a.hash.toLatin1() + '\t' +
            a.what.toUtf8() + '\n';
    appendLines(path, text, QStringLiteral("操作日志的终点记录"));
}

} // namespace LogKeys

/*
 * Hashes and checks operator passwords using libsodium's crypto_pwhash string functions at the
 * interactive limits. verify and isHash first turn away any value that is empty, too long for a
 * hash string, or lacks the "$argon2" prefix, and only then call libsodium. Every function calls
 * ensureSodium first, so sodium_init runs before any libsodium call.
 */
#include "store/Password.h"

#include "store/AppError.h"

#include <sodium.h>

namespace {
void ensureSodium()
{
    // Runs once per process; a failure is remembered, and every later call throws again.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw AppError(QStringLiteral("密码库初始化失败"));
}
} // namespace

namespace Password {

QString hash(const QString &password)
{
    ensureSodium();
    const QByteArray pwd = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pwd.constData(), quint64(pwd.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw AppError(QStringLiteral("密码加密失败（内存不足）"));
    // crypto_pwhash_str writes a NUL-terminated ASCII string, so Latin-1 reads it unchanged.
    return QString::fromLatin1(out);
}

bool verify(const QString &storedHash, const QString &password)
{
    ensureSodium();
    const QByteArray stored = storedHash.toLatin1();
    // A value of STRBYTES bytes or more could not be a hash string with its terminator, and plain
    // text or an empty value fails the prefix test, so each of these gives false without calling
    // libsodium.
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES || !stored.startsWith("$argon2"))
        return false;
    const QByteArray pwd = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), pwd.constData(), quint64(pwd.size())) == 0;
}

bool isHash(const QString &storedHash)
{
    ensureSodium();
    const QByteArray stored = storedHash.toLatin1();
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES || !stored.startsWith("$argon2"))
        return false;
    // -1 for a string that is no hash of this kind; 1 (stronger settings are wanted) is still one.
    return crypto_pwhash_str_needs_rehash(stored.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) >= 0;
}

} // namespace Password

#pragma once

#include <QString>

// Operator passwords are stored as Argon2id hash strings (libsodium's crypto_pwhash_str),
// never as the password itself. An empty password is hashed like any other.
namespace Password {

QString hash(const QString &password);

// True when the password matches the stored hash string. Anything that is not a hash
// string of ours (an empty or damaged value) matches no password.
bool verify(const QString &storedHash, const QString &password);

// True when the stored value is a hash string some password can match: not empty, not a
// password in plain text, not another program's hash.
bool isHash(const QString &storedHash);

} // namespace Password

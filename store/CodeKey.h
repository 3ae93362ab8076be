#pragma once

#include <QString>

// Codes (workers, specs, processes, wage items, departments, teams, orders, tax codes) are equal
// when the database says they are. Their columns compare "collate nocase", which folds the
// ASCII letters A-Z to a-z and nothing else: a full-width Ａ, a Turkish İ or a German ß stays as
// typed. Every table, set or comparison of codes in the program goes through these, so that a
// code found in memory is the code the database finds, and two codes the database keeps apart
// are never merged.

// The code with A-Z folded to a-z (the same string, not a copy, when there is nothing to fold).
QString CodeKey(const QString &code);
// CodeKey(a) == CodeKey(b), without making either.
bool SameCode(const QString &a, const QString &b);
// <0, 0 or >0 as the database orders the two codes (by character, A-Z as a-z).
int CompareCodes(const QString &a, const QString &b);

// Names (a worker's, a process's, text people type) are matched in the program only, never
// through the database, and a name typed in capitals in any script means the same one: a full
// Unicode case fold.
QString NameKey(const QString &name);

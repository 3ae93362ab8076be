#pragma once

#include <QHash>
#include <QStringView>

// A text's hash without Qt's per-process seed, for tables asked once or more for every row of a
// large read or file: QHash hashes a QString with a random seed, which takes Qt's slow path
// (hundreds of nanoseconds for a short code). The keys hashed here come from the program's own
// data, not from outside input.
struct TextHash {
    size_t operator()(QStringView text) const noexcept { return qHash(text, 0); }
};

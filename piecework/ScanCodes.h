#pragma once

#include <QString>

// The codes printed on bundle tickets (菲票) and worker cards (员工卡), as QR codes with the same
// digits beneath them. A code is digits only, so that a scanner sends it in any keyboard layout
// and QR keeps it small:
//
//   stub:  21 L <bundle id> <process code>   (a process code of digits)
//          22 L <bundle id> <process code as 3 digits a character>
//   card:  81 <worker code>                   (a worker code of digits)
//          82 <worker code as 3 digits a character>
//   team:  83 <team code>                     (a team card: a team code of digits)
//          84 <team code as 3 digits a character>
//
// followed by two check digits (ISO 7064 MOD 97-10 over everything before them). L is the number
// of digits of the bundle id (1 to 9), which tells where the process code starts. The check
// refuses every single wrong digit and every swap of two neighbouring digits, so a misread stub
// is refused, never taken for another one. A code that is not all digits (letters in a process or
// worker code) carries each character as its three-digit ASCII number (printable characters
// only: "A1" is 065049).
namespace ScanCodes {

enum class Kind { Invalid, Stub, Card, TeamCard };

struct Decoded {
    Kind kind = Kind::Invalid;
    qint64 bundleId = 0; // a stub's bundle (jjbundle.id)
    QString gxcode;      // a stub's process
    QString wkcode;      // a card's worker
    QString tmcode;      // a team card's team
    QString refusal;     // why an invalid code is refused
};

// The largest bundle id a stub can carry: nine digits.
constexpr qint64 kLargestBundleId = 999999999;

// The code of the stub of process gxcode of bundle bundleId; empty when it cannot be made (a
// bundle id out of 1..kLargestBundleId, an empty code, a character outside printable ASCII).
QString stub(qint64 bundleId, const QString &gxcode);
// The code of a worker's card; empty when it cannot be made.
QString card(const QString &wkcode);
// The code of a team's card; empty when it cannot be made.
QString teamCard(const QString &tmcode);

// What a scanned line names. Spaces around it are ignored. A line that is not a code of ours,
// or whose check digits do not match, is Invalid with the reason ("条码校验不符：…，请重新扫描").
Decoded decode(const QString &line);

// The two check digits of a string of digits.
QString checkDigits(const QString &digits);

} // namespace ScanCodes

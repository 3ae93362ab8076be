/*
 * Builds and reads the digit-only codes of stubs, worker cards and team cards. carried() turns a
 * code into digits behind a mode digit and uncarried() reverses it. withCheck() appends the two
 * check digits of checkDigits(), making the whole code leave remainder 1 when divided by 97.
 * decode() checks the form and the remainder before splitting the body by its first digit into a
 * stub, a card or a team card.
 */
#include "piecework/ScanCodes.h"

namespace ScanCodes {

namespace {

bool allDigits(const QString &s)
{
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // An empty string is not counted as digits.
    return !s.isEmpty();
}

// The remainder of the decimal number s divided by 97.
int mod97(const QString &s)
{
    // Reducing at every step keeps r below 97, so r * 10 + 9 stays under 980 however long the
    // string is.
    int r = 0;
    for (const QChar c : s)
        r = (r * 10 + (c.unicode() - '0')) % 97;
    return r;
}

// A code as digits: "1" + itself when it is digits, "2" + three digits a character otherwise;
// empty when a character cannot be carried.
QString carried(const QString &code)
{
    if (code.isEmpty())
        return QString();
    if (allDigits(code))
        return QStringLiteral("1") + code;
    QString out = QStringLiteral("2");
    for (const QChar c : code) {
        if (c.unicode() < 33 || c.unicode() > 126)
            return QString();
        out += QStringLiteral("%1").arg(c.unicode(), 3, 10, QLatin1Char('0'));
    }
    return out;
}

// The code back from carried()'s form, after its mode digit; false when it is not one.
bool uncarried(QChar mode, const QString &digits, QString *code)
{
    if (digits.isEmpty())
        return false;
    if (mode == QLatin1Char('1')) {
        *code = digits;
        return true;
    }
    if (mode != QLatin1Char('2') || digits.size() % 3 != 0)
        return false;
    code->clear();
    for (qsizetype i = 0; i < digits.size(); i += 3) {
        const int u = digits.mid(i, 3).toInt();
        if (u < 33 || u > 126)
            return false;
        code->append(QChar(u));
    }
    return true;
}

QString withCheck(const QString &body)
{
    return body.isEmpty() ? QString() : body + checkDigits(body);
}

} // namespace

// Appending "00" and taking 98 minus the remainder makes body + check leave 1 mod 97. For
// "21312305" the remainder of "2131230500" is 44, the check is "54", and "2131230554" mod 97 is 1.
// The check runs from 2 to 98, so padding is needed only for 2 to 9.
QString checkDigits(const QString &digits)
{
    const int check = 98 - mod97(digits + QStringLiteral("00"));
    return QStringLiteral("%1").arg(check, 2, 10, QLatin1Char('0'));
}

QString stub(qint64 bundleId, const QString &gxcode)
{
    if (bundleId < 1 || bundleId > kLargestBundleId)
        return QString();
    const QString process = carried(gxcode);
    if (process.isEmpty())
        return QString();
    const QString id = QString::number(bundleId);
    // The mode digit goes before the length so the process digits can follow the id directly.
    // Bundle 123 with process "05" gives "2" "1" "3" "123" "05", then "54".
    return withCheck(QStringLiteral("2") + process.left(1) + QString::number(id.size()) + id + process.mid(1));
}

QString card(const QString &wkcode)
{
    const QString worker = carried(wkcode);
    return worker.isEmpty() ? QString() : withCheck(QStringLiteral("8") + worker);
}

QString teamCard(const QString &tmcode)
{
    const QString team = carried(tmcode);
    if (team.isEmpty())
        return QString();
    // The mode digit of a worker's code moved up by two: 1 -> 3, 2 -> 4.
    return withCheck(QStringLiteral("8") + QString::number(team.left(1).toInt() + 2) + team.mid(1));
}

// Checks come in order: empty, form (digits, at least five, a leading 2 or 8), then the check
// digits, and only then the parts. "2131230554" passes the check; its body "21312305" has mode
// '1', length 3, id 123 and process "05".
Decoded decode(const QString &line)
{
    const QString code = line.trimmed();
    Decoded d;
    const QString shown = code.left(40);
    const auto unknown = [&] {
        d.refusal = QStringLiteral("不是菲票或员工卡的条码：%1").arg(shown);
        return d;
    };
    if (code.isEmpty()) {
        d.refusal = QStringLiteral("条码为空");
        return d;
    }
    if (!allDigits(code) || code.size() < 5 || (code[0] != QLatin1Char('2') && code[0] != QLatin1Char('8')))
        return unknown();
    if (mod97(code) != 1) {
        d.refusal = QStringLiteral("条码校验不符：%1，请重新扫描").arg(shown);
        return d;
    }
    const QString body = code.left(code.size() - 2);
    const QChar mode = body[1];
    if (body[0] == QLatin1Char('8')) {
        if (mode == QLatin1Char('3') || mode == QLatin1Char('4')) {
            // Moves the mode back down by two ('3' to '1', '4' to '2') so the worker decoding
            // serves team codes too.
            if (!uncarried(QChar(mode.unicode() - 2), body.mid(2), &d.tmcode))
                return unknown();
            d.kind = Kind::TeamCard;
            return d;
        }
        if (!uncarried(mode, body.mid(2), &d.wkcode))
            return unknown();
        d.kind = Kind::Card;
        return d;
    }
    const int idLength = body.size() > 2 ? body[2].unicode() - '0' : 0;
    // A length of 0, an id starting with 0, or no process digit after the id is refused, so each
    // bundle id has just one spelling.
    if (idLength < 1 || body.size() < 3 + idLength + 1 || body[3] == QLatin1Char('0'))
        return unknown();
    d.bundleId = body.mid(3, idLength).toLongLong();
    if (!uncarried(mode, body.mid(3 + idLength), &d.gxcode))
        return unknown();
    d.kind = Kind::Stub;
    return d;
}

} // namespace ScanCodes

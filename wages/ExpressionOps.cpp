/*
 * Carries out the operators of the formula language on Slot values, both for constant folding and
 * for running. Each operation checks the kinds of its operands, writes its result into the first
 * operand's slot, and throws EvalError at the instruction's position when it cannot. Integer
 * arithmetic stays exact while it fits in 64 bits and otherwise falls back to doubles. Every
 * double result passes through setFloat, which refuses NaN and infinity. opText and level supply
 * an operator's display text and binding strength, and valueOf turns a final slot back into a
 * Value.
 */
#include "wages/ExpressionOps.h"

#include "store/MyFun.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace formula {

namespace {

// First and last day of the years 1..9999, as Julian days.
const qint64 FirstJulianDay = 1721426;
const qint64 LastJulianDay = 5373484;

// The table is indexed by the Kind's underlying number, so its order must follow the enumerators
// of Value::Kind.
QString kindName(Kind k)
{
    static const char *const names[] = {"空值", "整数", "小数", "逻辑值", "字符串", "日期"};
    return QString::fromUtf8(names[int(k)]);
}

[[noreturn]] void fail(int pos, const QString &reason)
{
    throw EvalError(pos, reason);
}

[[noreturn]] void failTypes(quint8 op, const Slot &a, const Slot &b, int pos)
{
    fail(pos, QStringLiteral("“%1”不能用于%2和%3").arg(opText(op), kindName(a.kind), kindName(b.kind)));
}

// Null, Integer and Boolean read from i, so null counts as 0 and TRUE as 1.
inline double toDouble(const Slot &s)
{
    return s.kind == Kind::Float ? s.f : double(s.i);
}

inline void setInt(Slot &a, qint64 v)
{
    a.kind = Kind::Integer;
    a.i = v;
}

// Because every double result goes through here, no slot is left holding NaN or infinity: 0^-1
// fails as out of range and (-8)^0.5 as not a number.
void setFloat(Slot &a, double v, quint8 op, int pos)
{
    if (std::isnan(v))
        fail(pos, QStringLiteral("“%1”的结果不是数").arg(opText(op)));
    if (std::isinf(v))
        fail(pos, QStringLiteral("“%1”的结果超出范围").arg(opText(op)));
    a.kind = Kind::Float;
    a.f = v;
}

// The cast truncates toward zero: 2.7 gives 2 and -2.7 gives -2.
qint64 truncated(const Slot &s, quint8 op, int pos)
{
    if (s.kind != Kind::Float)
        return s.i;
    // The upper bound 2^63 itself does not fit; NaN fails both tests.
    if (!(s.f >= -9223372036854775808.0 && s.f < 9223372036854775808.0))
        fail(pos, QStringLiteral("“%1”的操作数超出整数范围").arg(opText(op)));
    return qint64(s.f);
}

qint64 wholeDays(const Slot &s, int pos)
{
    // A Float day count must be whole and at most 1e9 in size, so 3.0 passes and 2.5 fails.
    // Integer counts have no limit here, because setDate's overflow and range checks catch them.
    if (s.kind == Kind::Float && (s.f != std::trunc(s.f) || std::fabs(s.f) > 1e9))
        fail(pos, QStringLiteral("日期只能加减整数天数"));
    return s.kind == Kind::Float ? qint64(s.f) : s.i;
}

void setDate(Slot &a, qint64 day, qint64 days, bool add, int pos)
{
    qint64 jd;
    // Adds or subtracts the days with overflow detection; any result outside years 1..9999 fails.
    if ((add ? __builtin_add_overflow(day, days, &jd) : __builtin_sub_overflow(day, days, &jd)) ||
        jd < FirstJulianDay || jd > LastJulianDay)
        fail(pos, QStringLiteral("日期超出范围"));
    a.kind = Kind::Date;
    a.i = jd;
}

} // namespace

QString opText(quint8 op)
{
    // Indexed by Op. The three push ops have no text; Neg and Sub both show "-", Min1 and Max1
    // repeat MIN and MAX, and both jumps show "IIF".
    static const char *const texts[] = {"",    "",    "",      "-",   "NOT", "~",   "OR",  "XOR", "AND",
                                        "=",   "<>",  "<",     "<=",  ">",   ">=",  "SHL", "SHR", "+",
                                        "-",   "*",   "DIV",   "MOD", "/",   "^",   "MIN", "MAX", "ROUND",
                                        "ABS", "MIN", "MAX",   "TAX", "TAXB", "IIF", "IIF"};
    static_assert(std::size(texts) == Jump + 1, "one text per operation");
    return QString::fromLatin1(texts[op]);
}

int level(quint8 op)
{
    // Each comparison has a level of its own (Eq 4 up to Ge 9), so "a = b < c" groups as "a = (b <
    // c)". Non-binary ops get 0.
    switch (op) {
    case Or:
        return 1;
    case Xor:
        return 2;
    case And:
        return 3;
    case Eq:
        return 4;
    case Ne:
        return 5;
    case Lt:
        return 6;
    case Le:
        return 7;
    case Gt:
        return 8;
    case Ge:
        return 9;
    case Shl:
    case Shr:
        return 10;
    case Add:
    case Sub:
        return 11;
    case Mul:
        return 12;
    case IntDiv:
    case Mod:
    case Div:
        return 13;
    case Pow:
        return 16;
    }
    return 0;
}

void unaryOp(quint8 op, Slot &a, int pos)
{
    // Only String and Date are rejected; Null and Boolean count as the numbers 0 and 1.
    if (!isNumeric(a.kind))
        fail(pos, QStringLiteral("“%1”不能用于%2").arg(opText(op), kindName(a.kind)));
    switch (op) {
    case Neg:
        if (a.kind == Kind::Float)
            a.f = -a.f;
        else if (a.i == std::numeric_limits<qint64>::min())
            setFloat(a, -double(a.i), op, pos);
        else
            setInt(a, -a.i);
        return;
    case Not:
        // Logical NOT gives Integer 1 for zero and 0 otherwise, e.g. NOT 5 is 0. Compl, below, is
        // the bitwise one.
        setInt(a, (a.kind == Kind::Float ? a.f == 0 : a.i == 0) ? 1 : 0);
        return;
    case Abs:
        if (a.kind == Kind::Float)
            a.f = std::fabs(a.f);
        else if (a.i == std::numeric_limits<qint64>::min())
            setFloat(a, -double(a.i), op, pos);
        else
            setInt(a, a.i < 0 ? -a.i : a.i);
        return;
    case Min1:
    case Max1:
        // Turns Null or Boolean into an Integer with the same number, so MIN(TRUE) is Integer 1.
        if (a.kind != Kind::Float)
            setInt(a, a.i);
        return;
    default: // Compl
        // Complements the truncated value: ~5 is -6, and ~2.9 is ~2, which is -3.
        setInt(a, ~truncated(a, op, pos));
        return;
    }
}

void binaryOp(quint8 op, Slot &a, const Slot &b, int pos, StringPool &pool)
{
    const bool numeric = isNumeric(a.kind) && isNumeric(b.kind);
    switch (op) {
    case Add:
    case Sub:
    case Mul:
        if (numeric) {
            // Exact 64-bit arithmetic is tried first; on overflow, e.g. 4611686018427387904 * 4,
            // the result is recomputed in doubles as a Float.
            if (isIntegral(a.kind) && isIntegral(b.kind)) {
                qint64 r;
                const bool overflow = op == Add   ? __builtin_add_overflow(a.i, b.i, &r)
                                      : op == Sub ? __builtin_sub_overflow(a.i, b.i, &r)
                                                  : __builtin_mul_overflow(a.i, b.i, &r);
                if (!overflow)
                    return setInt(a, r);
            }
            const double x = toDouble(a), y = toDouble(b);
            return setFloat(a, op == Add ? x + y : op == Sub ? x - y : x * y, op, pos);
        }
        if (op == Add && a.kind == Kind::String && b.kind == Kind::String) {
            // The joined string is kept in the pool so that a.s stays valid: forward_list elements
            // never move.
            pool.push_front(*a.s + *b.s);
            a.s = &pool.front();
            return;
        }
        // A date minus a date gives the number of days between them as an Integer.
        if (op == Sub && a.kind == Kind::Date && b.kind == Kind::Date)
            return setInt(a, a.i - b.i);
        // A date plus or minus whole days is a date; a number may be added to a date but not
        // subtracted from one, and dates never multiply.
        if (op != Mul && a.kind == Kind::Date && isNumeric(b.kind))
            return setDate(a, a.i, wholeDays(b, pos), op == Add, pos);
        if (op == Add && isNumeric(a.kind) && b.kind == Kind::Date)
            return setDate(a, b.i, wholeDays(a, pos), true, pos);
        // failTypes never returns, so control does not fall through into Div.
        failTypes(op, a, b, pos);
    case Div:
        if (!numeric)
            failTypes(op, a, b, pos);
        // 0/0 fails here too, and the quotient is always a Float, so 6/3 gives Float 2.
        if (toDouble(b) == 0)
            fail(pos, QStringLiteral("除数为零"));
        return setFloat(a, toDouble(a) / toDouble(b), op, pos);
    case IntDiv:
    case Mod: {
        if (!numeric)
            failTypes(op, a, b, pos);
        // Both operands are truncated first: 7.9 DIV 2 is 7 DIV 2, which is 3. MOD takes the
        // dividend's sign, so -7 MOD 2 is -1.
        const qint64 x = truncated(a, op, pos), y = truncated(b, op, pos);
        if (y == 0)
            fail(pos, QStringLiteral("除数为零"));
        if (y == -1) { // the one quotient that can overflow
            if (op == IntDiv && x == std::numeric_limits<qint64>::min())
                fail(pos, QStringLiteral("“DIV”的结果超出整数范围"));
            return setInt(a, op == IntDiv ? -x : 0);
        }
        return setInt(a, op == IntDiv ? x / y : x % y);
    }
    case Pow:
        if (!numeric)
            failTypes(op, a, b, pos);
        // Always a Float, even 2^3 gives Float 8.
        return setFloat(a, std::pow(toDouble(a), toDouble(b)), op, pos);
    case Min:
    case Max: {
        if (!numeric)
            failTypes(op, a, b, pos);
        if (isIntegral(a.kind) && isIntegral(b.kind))
            return setInt(a, op == Min ? std::min(a.i, b.i) : std::max(a.i, b.i));
        const double x = toDouble(a), y = toDouble(b);
        return setFloat(a, op == Min ? (y < x ? y : x) : (y > x ? y : x), op, pos);
    }
    case Round: {
        if (!numeric)
            failTypes(op, a, b, pos);
        const double n = toDouble(b);
        // The decimals must be a whole number from -6 to 6; 2.0 passes, and NaN fails every test.
        if (!(n >= -MaxRoundDecimals && n <= MaxRoundDecimals && n == std::trunc(n)))
            fail(pos, QStringLiteral("ROUND的小数位数应为-%1到%1的整数").arg(MaxRoundDecimals));
        return setFloat(a, RoundFixed(int(n), toDouble(a)), op, pos);
    }
    case Eq:
    case Ne:
    case Lt:
    case Le:
    case Gt:
    case Ge: {
        bool holds;
        // Mixed Integer and Float operands are compared as doubles.
        if (numeric)
            holds = isIntegral(a.kind) && isIntegral(b.kind) ? compare(op, a.i, b.i)
                                                             : compare(op, toDouble(a), toDouble(b));
        else if (a.kind == Kind::String && b.kind == Kind::String)
            holds = compare(op, QString::compare(*a.s, *b.s), 0);
        else if (a.kind == Kind::Date && b.kind == Kind::Date)
            holds = compare(op, a.i, b.i);
        else
            failTypes(op, a, b, pos);
        // The result is Integer 1 or 0, not Boolean.
        return setInt(a, holds ? 1 : 0);
    }
    default: { // Or, Xor, And, Shl, Shr
        if (!numeric)
            failTypes(op, a, b, pos);
        // Bitwise on truncated values, so 6 AND 3 is 2, while on 1 and 0 they act as logical
        // operators.
        const qint64 x = truncated(a, op, pos), y = truncated(b, op, pos);
        switch (op) {
        case Or:
            return setInt(a, x | y);
        case Xor:
            return setInt(a, x ^ y);
        case And:
            return setInt(a, x & y);
        case Shl:
            // A shift count outside 0..63 gives 0. Shifting as unsigned fills with zeros, so -1
            // SHR 60 is 15.
            return setInt(a, y < 0 || y > 63 ? 0 : qint64(quint64(x) << y));
        default:
            return setInt(a, y < 0 || y > 63 ? 0 : qint64(quint64(x) >> y));
        }
    }
    }
}

void taxOp(quint8 op, Slot &a, int pos, const TaxTables &tables)
{
    if (!isNumeric(a.kind))
        fail(pos, QStringLiteral("“%1”不能用于%2").arg(opText(op), kindName(a.kind)));
    const double x = toDouble(a);
    // The tax amount goes through setFloat, so a non-finite result from the tables fails instead
    // of being stored.
    setFloat(a, op == Tax ? tables.tax(x) : tables.bonusTax(x), op, pos);
}

Value valueOf(const Slot &s)
{
    // A String slot must still point at a live QString, in the program's strings or the pool, when
    // this runs; a Date is rebuilt from its Julian day.
    switch (s.kind) {
    case Kind::Null:
        return Value();
    case Kind::Integer:
        return Value(s.i);
    case Kind::Float:
        return Value(s.f);
    case Kind::Boolean:
        return Value(s.i != 0);
    case Kind::String:
        return Value(*s.s);
    case Kind::Date:
        return Value(QDate::fromJulianDay(s.i));
    }
    return Value();
}

} // namespace formula

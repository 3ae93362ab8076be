#include "wages/Expression.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <forward_list>
#include <limits>
#include <memory>

namespace {

using Kind = Value::Kind;

enum Op : quint8 {
    PushConst,
    PushString,
    PushVar,
    Neg,
    Not,
    Compl,
    Or,
    Xor,
    And,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Shl,
    Shr,
    Add,
    Sub,
    Mul,
    IntDiv,
    Mod,
    Div,
    Pow,
};

QString opText(quint8 op)
{
    static const char *const texts[] = {"",   "",   "",   "-",   "NOT", "~",   "OR", "XOR",
                                        "AND", "=",  "<>", "<",   "<=",  ">",   ">=", "SHL",
                                        "SHR", "+",  "-",  "*",   "DIV", "MOD", "/",  "^"};
    return QString::fromLatin1(texts[op]);
}

// Binding level of a binary operator; higher binds tighter.
int level(quint8 op)
{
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

const int PrefixLogicLevel = 14; // NOT, ~
const int PrefixMinusLevel = 15;
// Deep enough for any formula a person writes, shallow enough for the parser's stack.
const int MaxNesting = 100;

// First and last day of the years 1..9999, as Julian days.
const qint64 FirstJulianDay = 1721426;
const qint64 LastJulianDay = 5373484;

QString kindName(Kind k)
{
    switch (k) {
    case Kind::Null:
        return QStringLiteral("空值");
    case Kind::Integer:
        return QStringLiteral("整数");
    case Kind::Float:
        return QStringLiteral("小数");
    case Kind::Boolean:
        return QStringLiteral("逻辑值");
    case Kind::String:
        return QStringLiteral("字符串");
    case Kind::Date:
        return QStringLiteral("日期");
    }
    return QString();
}

// A value on the evaluation stack: no ownership, so pushing and popping never allocates.
// Null, Integer and Boolean keep their number in i (null 0, TRUE 1), a date its Julian day.
struct Slot {
    Kind kind;
    union {
        qint64 i;
        double f;
        const QString *s;
    };
};

// Strings made during one evaluation (by "+"); their addresses stay put.
using StringPool = std::forward_list<QString>;

[[noreturn]] void fail(int pos, const QString &reason) { throw EvalError(pos, reason); }

inline bool isNumeric(Kind k) { return k != Kind::String && k != Kind::Date; }
inline bool isIntegral(Kind k) { return k == Kind::Integer || k == Kind::Boolean || k == Kind::Null; }
inline double toDouble(const Slot &s) { return s.kind == Kind::Float ? s.f : double(s.i); }

[[noreturn]] void failTypes(quint8 op, const Slot &a, const Slot &b, int pos)
{
    fail(pos, QStringLiteral("“%1”不能用于%2和%3").arg(opText(op), kindName(a.kind), kindName(b.kind)));
}

inline void setInt(Slot &a, qint64 v)
{
    a.kind = Kind::Integer;
    a.i = v;
}

inline void setFloat(Slot &a, double v, quint8 op, int pos)
{
    if (!std::isfinite(v))
        fail(pos, QStringLiteral("“%1”的结果超出范围").arg(opText(op)));
    a.kind = Kind::Float;
    a.f = v;
}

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
    if (s.kind == Kind::Float && (s.f != std::trunc(s.f) || std::fabs(s.f) > 1e9))
        fail(pos, QStringLiteral("日期只能加减整数天数"));
    return s.kind == Kind::Float ? qint64(s.f) : s.i;
}

void setDate(Slot &a, qint64 day, qint64 days, bool add, int pos)
{
    qint64 jd;
    if ((add ? __builtin_add_overflow(day, days, &jd) : __builtin_sub_overflow(day, days, &jd)) ||
        jd < FirstJulianDay || jd > LastJulianDay)
        fail(pos, QStringLiteral("日期超出范围"));
    a.kind = Kind::Date;
    a.i = jd;
}

template <typename T> inline bool compare(quint8 op, T x, T y)
{
    switch (op) {
    case Eq:
        return x == y;
    case Ne:
        return x != y;
    case Lt:
        return x < y;
    case Le:
        return x <= y;
    case Gt:
        return x > y;
    default:
        return x >= y;
    }
}

void unaryOp(quint8 op, Slot &a, int pos)
{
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
        setInt(a, (a.kind == Kind::Float ? a.f == 0 : a.i == 0) ? 1 : 0);
        return;
    default: // Compl
        setInt(a, ~truncated(a, op, pos));
        return;
    }
}

// a := a op b.
void binaryOp(quint8 op, Slot &a, const Slot &b, int pos, StringPool &pool)
{
    const bool numeric = isNumeric(a.kind) && isNumeric(b.kind);
    switch (op) {
    case Add:
    case Sub:
    case Mul:
        if (numeric) {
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
            pool.push_front(*a.s + *b.s);
            a.s = &pool.front();
            return;
        }
        if (op == Sub && a.kind == Kind::Date && b.kind == Kind::Date)
            return setInt(a, a.i - b.i);
        if (op != Mul && a.kind == Kind::Date && isNumeric(b.kind))
            return setDate(a, a.i, wholeDays(b, pos), op == Add, pos);
        if (op == Add && isNumeric(a.kind) && b.kind == Kind::Date)
            return setDate(a, b.i, wholeDays(a, pos), true, pos);
        failTypes(op, a, b, pos);
    case Div:
        if (!numeric)
            failTypes(op, a, b, pos);
        if (toDouble(b) == 0)
            fail(pos, QStringLiteral("除数为零"));
        return setFloat(a, toDouble(a) / toDouble(b), op, pos);
    case IntDiv:
    case Mod: {
        if (!numeric)
            failTypes(op, a, b, pos);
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
        return setFloat(a, std::pow(toDouble(a), toDouble(b)), op, pos);
    case Eq:
    case Ne:
    case Lt:
    case Le:
    case Gt:
    case Ge: {
        bool holds;
        if (numeric)
            holds = isIntegral(a.kind) && isIntegral(b.kind) ? compare(op, a.i, b.i)
                                                             : compare(op, toDouble(a), toDouble(b));
        else if (a.kind == Kind::String && b.kind == Kind::String)
            holds = compare(op, QString::compare(*a.s, *b.s), 0);
        else if (a.kind == Kind::Date && b.kind == Kind::Date)
            holds = compare(op, a.i, b.i);
        else
            failTypes(op, a, b, pos);
        return setInt(a, holds ? 1 : 0);
    }
    default: { // Or, Xor, And, Shl, Shr
        if (!numeric)
            failTypes(op, a, b, pos);
        const qint64 x = truncated(a, op, pos), y = truncated(b, op, pos);
        switch (op) {
        case Or:
            return setInt(a, x | y);
        case Xor:
            return setInt(a, x ^ y);
        case And:
            return setInt(a, x & y);
        case Shl:
            return setInt(a, y < 0 || y > 63 ? 0 : qint64(quint64(x) << y));
        default:
            return setInt(a, y < 0 || y > 63 ? 0 : qint64(quint64(x) >> y));
        }
    }
    }
}

Slot slotOf(const Value &v, const QString &string)
{
    Slot s;
    s.kind = v.kind();
    if (s.kind == Kind::String)
        s.s = &string;
    else if (s.kind == Kind::Float)
        s.f = v.floating();
    else
        s.i = v.isNull() ? 0 : v.integer();
    return s;
}

Value valueOf(const Slot &s)
{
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

inline bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }

inline bool isNameStart(char16_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return !QChar(c).isSpace();
}

inline bool isNameChar(char16_t c) { return isNameStart(c) || isDigit(c); }

// Case-insensitive comparison with an upper-case ASCII word.
bool isWord(QStringView name, const char *word)
{
    const qsizetype n = qsizetype(std::strlen(word));
    if (name.size() != n)
        return false;
    for (qsizetype k = 0; k < n; ++k) {
        char16_t c = name[k].unicode();
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        if (c != char16_t(word[k]))
            return false;
    }
    return true;
}

// yyyy/M/d or yyyy-M-d, a real day.
bool readDate(QStringView text, qint64 *julianDay)
{
    const qsizetype n = text.size();
    qsizetype k = 0;
    auto number = [&](int minDigits, int maxDigits, int *out) {
        int digits = 0, v = 0;
        while (k < n && isDigit(text[k].unicode()) && digits < maxDigits) {
            v = v * 10 + (text[k].unicode() - '0');
            ++k;
            ++digits;
        }
        *out = v;
        return digits >= minDigits;
    };
    int y, m, d;
    if (!number(4, 4, &y) || k >= n)
        return false;
    const QChar sep = text[k];
    if (sep != u'/' && sep != u'-')
        return false;
    ++k;
    if (!number(1, 2, &m) || k >= n || text[k] != sep)
        return false;
    ++k;
    if (!number(1, 2, &d) || k != n)
        return false;
    const QDate date(y, m, d);
    if (!date.isValid())
        return false;
    *julianDay = date.toJulianDay();
    return true;
}

} // namespace

// Reads the text once, left to right, one token ahead, and writes the postfix code.
class ExpressionCompiler {
public:
    explicit ExpressionCompiler(Expression &e) : m_e(e), m_src(e.m_text), m_len(int(e.m_text.size())) {}

    void run()
    {
        next();
        if (m_tok == Tok::End)
            fail(1, QStringLiteral("表达式为空"));
        expression(1);
        if (m_tok == Tok::RParen)
            fail(m_pos, QStringLiteral("多余的“)”"));
        if (m_tok != Tok::End)
            fail(m_pos, QStringLiteral("缺少运算符"));
        m_e.m_depth = m_maxDepth;
    }

private:
    enum class Tok { End, Const, String, Name, LParen, RParen, Op, Not, Tilde };

    Expression &m_e;
    const QString &m_src;
    const int m_len;
    int m_at = 0; // next character to read

    // The current token. m_pos is 1-based.
    Tok m_tok = Tok::End;
    int m_pos = 0;
    quint8 m_op = 0;
    Kind m_kind = Kind::Null;
    qint64 m_int = 0;
    double m_float = 0;
    QString m_string;
    QStringView m_name;

    int m_nesting = 0;
    int m_stack = 0;
    int m_maxDepth = 0;

    char16_t at(int k) const { return k < m_len ? m_src[k].unicode() : 0; }

    void skipBlanks()
    {
        while (m_at < m_len) {
            const char16_t c = m_src[m_at].unicode();
            if (c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x80 && QChar(c).isSpace())) {
                ++m_at;
            } else if (c == '/' && at(m_at + 1) == '/') {
                while (m_at < m_len && at(m_at) != '\n' && at(m_at) != '\r')
                    ++m_at;
            } else if (c == '{') {
                const qsizetype end = m_src.indexOf(u'}', m_at + 1);
                if (end < 0)
                    fail(m_at + 1, QStringLiteral("注释缺少“}”"));
                m_at = int(end) + 1;
            } else {
                return;
            }
        }
    }

    void setConst(Kind kind, qint64 i)
    {
        m_tok = Tok::Const;
        m_kind = kind;
        m_int = i;
    }

    void setFloatConst(double f)
    {
        m_tok = Tok::Const;
        m_kind = Kind::Float;
        m_float = f;
    }

    void setOp(quint8 op, int length)
    {
        m_tok = Tok::Op;
        m_op = op;
        m_at += length;
    }

    void next()
    {
        skipBlanks();
        m_pos = m_at + 1;
        if (m_at >= m_len) {
            m_tok = Tok::End;
            return;
        }
        const char16_t c = m_src[m_at].unicode();
        if (isDigit(c))
            return readNumber();
        if (isNameStart(c))
            return readName();
        switch (c) {
        case '$':
            return readHex();
        case '"':
        case '\'':
            return readQuoted(c);
        case '(':
            m_tok = Tok::LParen;
            ++m_at;
            return;
        case ')':
            m_tok = Tok::RParen;
            ++m_at;
            return;
        case '~':
            m_tok = Tok::Tilde;
            ++m_at;
            return;
        case '+':
            return setOp(Add, 1);
        case '-':
            return setOp(Sub, 1);
        case '*':
            return setOp(Mul, 1);
        case '/':
            return setOp(Div, 1);
        case '^':
            return setOp(Pow, 1);
        case '=':
            return setOp(Eq, 1);
        case '<':
            if (at(m_at + 1) == '>')
                return setOp(Ne, 2);
            if (at(m_at + 1) == '=')
                return setOp(Le, 2);
            return setOp(Lt, 1);
        case '>':
            if (at(m_at + 1) == '=')
                return setOp(Ge, 2);
            return setOp(Gt, 1);
        }
        const QString shown = c >= 0x20 && c < 0x7f ? QString(QChar(c))
                                                    : QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        fail(m_pos, QStringLiteral("无法识别的字符“%1”").arg(shown));
    }

    void readNumber()
    {
        const int start = m_at;
        qint64 v = 0;
        bool overflow = false;
        while (isDigit(at(m_at))) {
            overflow = overflow || __builtin_mul_overflow(v, 10, &v) ||
                       __builtin_add_overflow(v, qint64(at(m_at) - '0'), &v);
            ++m_at;
        }
        const bool fraction = at(m_at) == '.' && isDigit(at(m_at + 1));
        if (fraction) {
            ++m_at;
            while (isDigit(at(m_at)))
                ++m_at;
        }
        if (!fraction && !overflow)
            return setConst(Kind::Integer, v);
        const QByteArray digits = QStringView(m_src).mid(start, m_at - start).toLatin1();
        double f = 0;
        const auto r = std::from_chars(digits.constData(), digits.constData() + digits.size(), f);
        if (r.ec != std::errc() || !std::isfinite(f))
            fail(start + 1, QStringLiteral("数字超出范围"));
        setFloatConst(f);
    }

    void readHex()
    {
        const int start = m_at++;
        qint64 v = 0;
        int digits = 0;
        for (;; ++m_at, ++digits) {
            const char16_t c = at(m_at);
            int d;
            if (isDigit(c))
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            if (digits == 8)
                fail(start + 1, QStringLiteral("十六进制数超过8位"));
            v = v * 16 + d;
        }
        if (digits == 0)
            fail(start + 1, QStringLiteral("“$”后应为十六进制数字"));
        setConst(Kind::Integer, v);
    }

    // "text" is a string; 'text' is a date when it reads as one, otherwise a string.
    // A doubled quote stands for one quote.
    void readQuoted(char16_t quote)
    {
        const int start = m_at++;
        m_string.clear();
        for (;;) {
            const qsizetype end = m_src.indexOf(QChar(quote), m_at);
            if (end < 0)
                fail(start + 1, QStringLiteral("字符串缺少结尾的引号"));
            m_string += QStringView(m_src).mid(m_at, end - m_at);
            m_at = int(end) + 1;
            if (at(m_at) != quote)
                break;
            m_string += QChar(quote);
            ++m_at;
        }
        qint64 jd;
        if (quote == '\'' && m_string.size() <= 10 && readDate(m_string, &jd))
            return setConst(Kind::Date, jd);
        m_tok = Tok::String;
    }

    void readName()
    {
        const int start = m_at;
        while (m_at < m_len && isNameChar(m_src[m_at].unicode()))
            ++m_at;
        m_name = QStringView(m_src).mid(start, m_at - start);
        switch (m_name.size()) {
        case 2:
            if (isWord(m_name, "OR"))
                return setOp(Or, 0);
            if (isWord(m_name, "PI"))
                return setFloatConst(M_PI);
            break;
        case 3:
            if (isWord(m_name, "AND"))
                return setOp(And, 0);
            if (isWord(m_name, "XOR"))
                return setOp(Xor, 0);
            if (isWord(m_name, "DIV"))
                return setOp(IntDiv, 0);
            if (isWord(m_name, "MOD"))
                return setOp(Mod, 0);
            if (isWord(m_name, "SHL"))
                return setOp(Shl, 0);
            if (isWord(m_name, "SHR"))
                return setOp(Shr, 0);
            if (isWord(m_name, "NOT")) {
                m_tok = Tok::Not;
                return;
            }
            break;
        case 4:
            if (isWord(m_name, "TRUE"))
                return setConst(Kind::Boolean, 1);
            if (isWord(m_name, "NULL"))
                return setConst(Kind::Null, 0);
            break;
        case 5:
            if (isWord(m_name, "FALSE"))
                return setConst(Kind::Boolean, 0);
            break;
        case 10:
            if (isWord(m_name, "UNASSIGNED"))
                return setConst(Kind::Null, 0);
            break;
        }
        m_tok = Tok::Name;
    }

    // Binary operators of level minLevel and tighter, grouping from the left.
    void expression(int minLevel)
    {
        prefixed();
        while (m_tok == Tok::Op && level(m_op) >= minLevel) {
            const quint8 op = m_op;
            const int pos = m_pos;
            next();
            expression(level(op) + 1);
            emitBinary(op, pos);
        }
    }

    void prefixed()
    {
        if (++m_nesting > MaxNesting)
            fail(m_pos, QStringLiteral("括号或运算符嵌套太深"));
        const int pos = m_pos;
        if (m_tok == Tok::Not || m_tok == Tok::Tilde) {
            const quint8 op = m_tok == Tok::Not ? Not : Compl;
            next();
            expression(PrefixLogicLevel);
            emitUnary(op, pos);
        } else if (m_tok == Tok::Op && m_op == Sub) {
            next();
            expression(PrefixMinusLevel);
            emitUnary(Neg, pos);
        } else {
            operand();
        }
        --m_nesting;
    }

    void operand()
    {
        switch (m_tok) {
        case Tok::Const: {
            Expression::Instr in{PushConst, m_kind, m_pos, {}};
            if (m_kind == Kind::Float)
                in.f = m_float;
            else
                in.i = m_int;
            push(in);
            next();
            return;
        }
        case Tok::String:
            m_e.m_strings.push_back(m_string);
            push({PushString, Kind::String, m_pos, {qint64(m_e.m_strings.size() - 1)}});
            next();
            return;
        case Tok::Name: {
            const QStringView name = m_name;
            const int pos = m_pos;
            next();
            if (m_tok == Tok::LParen)
                fail(pos, QStringLiteral("不支持函数“%1”").arg(name));
            push({PushVar, Kind::Null, pos, {variableIndex(name, pos)}});
            return;
        }
        case Tok::LParen:
            next();
            expression(1);
            if (m_tok != Tok::RParen)
                fail(m_pos, m_tok == Tok::End ? QStringLiteral("缺少“)”") : QStringLiteral("缺少运算符或“)”"));
            next();
            return;
        case Tok::Op:
            fail(m_pos, QStringLiteral("“%1”前缺少操作数").arg(opText(m_op)));
        default:
            fail(m_pos, QStringLiteral("缺少操作数"));
        }
    }

    qint64 variableIndex(QStringView name, int pos)
    {
        for (qsizetype k = 0; k < m_e.m_names.size(); ++k)
            if (m_e.m_names[k] == name)
                return k;
        m_e.m_names.append(name.toString());
        m_e.m_namePositions.push_back(pos);
        return m_e.m_names.size() - 1;
    }

    void push(const Expression::Instr &in)
    {
        m_e.m_code.push_back(in);
        m_maxDepth = std::max(m_maxDepth, ++m_stack);
    }

    static bool isConst(const Expression::Instr &in) { return in.op == PushConst; }

    static Slot slotOf(const Expression::Instr &in)
    {
        Slot s;
        s.kind = in.kind;
        std::memcpy(&s.i, &in.i, sizeof s.i);
        return s;
    }

    static void setConstant(Expression::Instr &in, const Slot &s)
    {
        in.op = PushConst;
        in.kind = s.kind;
        std::memcpy(&in.i, &s.i, sizeof in.i);
    }

    // Operations on constants are done once here. One that fails stays in the code, so the
    // text still fails when it is evaluated, with the same message.
    void emitUnary(quint8 op, int pos)
    {
        auto &code = m_e.m_code;
        if (isConst(code.back())) {
            Slot a = slotOf(code.back());
            try {
                unaryOp(op, a, pos);
                setConstant(code.back(), a);
                return;
            } catch (const EvalError &) {
            }
        }
        code.push_back({op, Kind::Null, pos, {}});
    }

    void emitBinary(quint8 op, int pos)
    {
        auto &code = m_e.m_code;
        --m_stack;
        const size_t n = code.size();
        if (isConst(code[n - 1]) && isConst(code[n - 2])) {
            Slot a = slotOf(code[n - 2]);
            const Slot b = slotOf(code[n - 1]);
            StringPool unused;
            try {
                binaryOp(op, a, b, pos, unused);
                setConstant(code[n - 2], a);
                code.pop_back();
                return;
            } catch (const EvalError &) {
            }
        }
        code.push_back({op, Kind::Null, pos, {}});
    }
};

Expression::Expression(const QString &text) : m_text(text)
{
    try {
        ExpressionCompiler(*this).run();
    } catch (const EvalError &e) {
        m_error = e;
        m_names.clear();
        m_namePositions.clear();
        m_code.clear();
        m_strings.clear();
    }
}

Value Expression::evaluate(std::span<const Value> values) const
{
    if (m_error)
        throw *m_error;
    if (values.size() != size_t(m_names.size()))
        throw EvalError(1, QStringLiteral("变量值的个数不对"));

    // Small formulas (all real ones) run on the machine stack without allocating.
    const size_t nvars = values.size();
    Slot varBuf[16], stackBuf[32];
    std::unique_ptr<Slot[]> varHeap, stackHeap;
    Slot *vars = varBuf, *stack = stackBuf;
    if (nvars > std::size(varBuf))
        vars = (varHeap = std::make_unique<Slot[]>(nvars)).get();
    if (size_t(m_depth) > std::size(stackBuf))
        stack = (stackHeap = std::make_unique<Slot[]>(size_t(m_depth))).get();
    for (size_t k = 0; k < nvars; ++k)
        vars[k] = slotOf(values[k], values[k].m_string);

    StringPool pool;
    Slot *top = stack - 1;
    for (const Instr &in : m_code) {
        switch (in.op) {
        case PushConst:
            ++top;
            top->kind = in.kind;
            std::memcpy(&top->i, &in.i, sizeof top->i);
            break;
        case PushString:
            ++top;
            top->kind = Kind::String;
            top->s = &m_strings[size_t(in.i)];
            break;
        case PushVar:
            *++top = vars[in.i];
            break;
        case Neg:
        case Not:
        case Compl:
            unaryOp(in.op, *top, in.pos);
            break;
        default:
            binaryOp(in.op, top[-1], top[0], in.pos, pool);
            --top;
            break;
        }
    }
    return valueOf(*top);
}

Value Expression::evaluate(const VariableLookup &lookup) const
{
    if (m_error)
        throw *m_error;
    const size_t n = size_t(m_names.size());
    Value buf[8];
    std::unique_ptr<Value[]> heap;
    Value *values = buf;
    if (n > std::size(buf))
        values = (heap = std::make_unique<Value[]>(n)).get();
    for (size_t k = 0; k < n; ++k) {
        const QString &name = m_names[qsizetype(k)];
        const int pos = m_namePositions[k];
        std::optional<Value> v;
        try {
            v = lookup(name);
        } catch (const AppError &e) {
            throw EvalError(pos, QStringLiteral("取“%1”的值失败：%2").arg(name, e.message()));
        } catch (const std::exception &e) {
            throw EvalError(pos, QStringLiteral("取“%1”的值失败：%2").arg(name, QString::fromLocal8Bit(e.what())));
        }
        if (!v)
            throw EvalError(pos, QStringLiteral("未知的名称“%1”").arg(name));
        values[k] = std::move(*v);
    }
    return evaluate(std::span<const Value>(values, n));
}

Value Evaluate(const QString &text, const VariableLookup &lookup) { return Expression(text).evaluate(lookup); }

#include "wages/ExpressionCompiler.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

namespace formula {

namespace {

const int PrefixLogicLevel = 14; // NOT, ~
const int PrefixMinusLevel = 15;
// Deep enough for any formula a person writes, shallow enough for the parser's stack.
const int MaxNesting = 100;

[[noreturn]] void fail(int pos, const QString &reason)
{
    throw EvalError(pos, reason);
}

inline bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

inline bool isNameStart(char16_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return !QChar(c).isSpace();
}

inline bool isNameChar(char16_t c)
{
    return isNameStart(c) || isDigit(c);
}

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

// The functions by their number in Parser::Function (0 is none).
const char *const kFunctionNames[] = {"", "MIN", "MAX", "ABS", "ROUND", "IIF", "YTD", "YTDN", "TAX", "TAXB"};

quint8 fastOpcode(const Instr &in)
{
    switch (in.op) {
    case PushConst:
        return FastPushConst;
    case PushVar:
        return FastPushVar;
    case Neg:
        return FastNeg;
    case Not:
        return FastNot;
    case Abs:
        return FastAbs;
    case Min1:
    case Max1:
        return FastKeep;
    case Tax:
        return FastTax;
    case TaxB:
        return FastTaxB;
    case JumpUnlessOne:
        return FastJumpUnlessOne;
    case Jump:
        return FastJump;
    }
    const int k =
        int(std::find(std::begin(FastOperators), std::end(FastOperators), in.op) - std::begin(FastOperators));
    return quint8(fastCode(k, in.fromA, in.fromB));
}

// Reads the text once, left to right, one token ahead, and writes the postfix code.
class Parser {
public:
    Parser(const QString &text, Program &p) : m_p(p), m_src(text), m_len(int(text.size())) {}

    void run()
    {
        next();
        if (m_tok == Tok::End)
            fail(1, QStringLiteral("表达式为空"));
        expression(1);
        if (m_tok == Tok::RParen)
            fail(m_pos, QStringLiteral("多余的“)”"));
        if (m_tok == Tok::Comma)
            failComma();
        if (m_tok != Tok::End)
            fail(m_pos, QStringLiteral("缺少运算符"));
        m_p.depth = m_maxDepth;
        buildFastCode();
    }

private:
    enum class Tok { End, Const, String, Name, Param, LParen, RParen, Comma, Op, Not, Tilde };

    Program &m_p;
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
    // The expression just read is a comparison (or NOT, or AND / OR / XOR of comparisons, or a
    // boolean constant): its value is 1 or 0. For IIF's first argument.
    bool m_comparison = false;

    [[noreturn]] void failComma() { fail(m_pos, QStringLiteral("“,”只能用来分隔函数的参数")); }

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
        case '[':
            return readParameter();
        case '(':
            m_tok = Tok::LParen;
            ++m_at;
            return;
        case ')':
            m_tok = Tok::RParen;
            ++m_at;
            return;
        case ',':
            m_tok = Tok::Comma;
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
        const QString shown = c >= 0x20 && c < 0x7f
                                  ? QString(QChar(c))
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

    // [name]: a wage parameter. The name is what stands between the brackets, without blanks
    // around it; it holds no bracket itself.
    void readParameter()
    {
        const int start = m_at++;
        const qsizetype end = m_src.indexOf(u']', m_at);
        const qsizetype open = m_src.indexOf(u'[', m_at);
        if (end < 0)
            fail(start + 1, QStringLiteral("参数名缺少结尾的“]”"));
        if (open >= 0 && open < end)
            fail(int(open) + 1, QStringLiteral("参数名中不能有“[”"));
        m_name = QStringView(m_src).mid(m_at, end - m_at).trimmed();
        m_at = int(end) + 1;
        if (m_name.isEmpty())
            fail(start + 1, QStringLiteral("“[]”中应写参数名，如[养老个人比例]"));
        m_tok = Tok::Param;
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
                return setFloatConst(std::numbers::pi);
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
        const size_t lhs = m_p.code.size();
        prefixed();
        bool comparison = m_comparison;
        while (m_tok == Tok::Op && level(m_op) >= minLevel) {
            const quint8 op = m_op;
            const int pos = m_pos;
            next();
            const size_t rhs = m_p.code.size();
            expression(level(op) + 1);
            emitBinary(op, pos, lhs, rhs);
            comparison = (op >= Eq && op <= Ge) || ((op == And || op == Or || op == Xor) && comparison && m_comparison);
        }
        m_comparison = comparison;
    }

    void prefixed()
    {
        if (++m_nesting > MaxNesting)
            fail(m_pos, QStringLiteral("括号或运算符嵌套太深"));
        const int pos = m_pos;
        const size_t start = m_p.code.size();
        if (m_tok == Tok::Not || m_tok == Tok::Tilde) {
            const quint8 op = m_tok == Tok::Not ? Not : Compl;
            next();
            expression(PrefixLogicLevel);
            emitUnary(op, pos, start);
            m_comparison = op == Not;
        } else if (m_tok == Tok::Op && m_op == Sub) {
            next();
            expression(PrefixMinusLevel);
            emitUnary(Neg, pos, start);
            m_comparison = false;
        } else {
            operand();
        }
        --m_nesting;
    }

    void operand()
    {
        switch (m_tok) {
        case Tok::Const: {
            Instr in = instr(PushConst, m_pos);
            in.kindA = m_kind;
            if (m_kind == Kind::Float)
                in.a.f = m_float;
            else
                in.a.i = m_int;
            push(in);
            m_comparison = m_kind == Kind::Boolean;
            next();
            return;
        }
        case Tok::String:
            m_p.strings.push_back(m_string);
            push(instr(PushString, m_pos, qint64(m_p.strings.size() - 1)));
            m_comparison = false;
            next();
            return;
        case Tok::Name: {
            const QStringView name = m_name;
            const int pos = m_pos;
            next();
            const Function f = functionNamed(name);
            if (m_tok == Tok::LParen) {
                if (f == Function::None)
                    fail(pos, QStringLiteral("没有函数“%1”（可用的函数：MIN MAX ABS ROUND IIF YTD YTDN TAX TAXB）")
                                  .arg(name));
                call(f, pos);
            } else if (f == Function::Ytdn) {
                push(instr(PushVar, pos, variableIndex(VariableKind::YearCount, QStringView(), pos)));
            } else if (f != Function::None) {
                fail(pos, QStringLiteral("函数%1后缺少“(”").arg(functionName(f)));
            } else {
                push(instr(PushVar, pos, variableIndex(VariableKind::Name, name, pos)));
            }
            m_comparison = m_comparison && f == Function::Iif;
            return;
        }
        case Tok::Param:
            push(instr(PushVar, m_pos, variableIndex(VariableKind::Parameter, m_name, m_pos)));
            m_comparison = false;
            next();
            return;
        case Tok::LParen:
            next();
            expression(1);
            if (m_tok == Tok::Comma)
                failComma();
            if (m_tok != Tok::RParen)
                fail(m_pos,
                     m_tok == Tok::End ? QStringLiteral("缺少“)”") : QStringLiteral("缺少运算符或“)”"));
            next();
            return;
        case Tok::Op:
            fail(m_pos, QStringLiteral("“%1”前缺少操作数").arg(opText(m_op)));
        default:
            fail(m_pos, QStringLiteral("缺少操作数"));
        }
    }

    enum class Function { None, Min, Max, Abs, Round, Iif, Ytd, Ytdn, Tax, TaxB };

    static Function functionNamed(QStringView name)
    {
        if (name.size() < 3 || name.size() > 5)
            return Function::None;
        for (int f = 1; f < int(std::size(kFunctionNames)); ++f)
            if (isWord(name, kFunctionNames[f]))
                return Function(f);
        return Function::None;
    }

    static QString functionName(Function f) { return QString::fromLatin1(kFunctionNames[int(f)]); }

    [[noreturn]] static void failArguments(Function f, int pos)
    {
        const QString name = functionName(f);
        switch (f) {
        case Function::Min:
        case Function::Max:
            fail(pos, QStringLiteral("%1至少需要1个参数").arg(name));
        case Function::Round:
            fail(pos, QStringLiteral("ROUND需要2个参数：ROUND(数值, 小数位数)"));
        case Function::Iif:
            fail(pos, QStringLiteral("IIF需要3个参数：IIF(条件, 条件成立时的值, 不成立时的值)"));
        default:
            fail(pos, QStringLiteral("%1需要1个参数").arg(name));
        }
    }

    // After a function's name: "(" arguments ")". A wrong number of arguments fails at the name.
    void call(Function f, int pos)
    {
        next(); // the "("
        if (f == Function::Ytdn)
            fail(pos, QStringLiteral("YTDN不带参数，直接写YTDN"));
        if (f == Function::Ytd)
            return yearToDate(pos);
        if (m_tok == Tok::RParen)
            failArguments(f, pos);
        if (f == Function::Iif)
            return iif(pos);
        const int most = f == Function::Min || f == Function::Max ? INT_MAX : f == Function::Round ? 2 : 1;
        const size_t first = m_p.code.size();
        int count = 0;
        for (;;) {
            const size_t start = m_p.code.size();
            expression(1);
            if (++count > most)
                failArguments(f, pos);
            if (count > 1)
                emitBinary(f == Function::Min ? Min : f == Function::Max ? Max : Round, pos, first, start);
            if (m_tok == Tok::Comma) {
                next();
                continue;
            }
            endOfArguments();
            break;
        }
        if (f == Function::Round && count < 2)
            failArguments(f, pos);
        switch (f) {
        case Function::Abs:
            emitUnary(Abs, pos, first);
            break;
        case Function::Min:
        case Function::Max:
            if (count == 1)
                emitUnary(f == Function::Min ? Min1 : Max1, pos, first);
            break;
        case Function::Tax:
        case Function::TaxB:
            // Never worked out here: the tables are those of the evaluation.
            m_p.code.push_back(instr(f == Function::Tax ? Tax : TaxB, pos));
            m_p.usesTax = true;
            break;
        default:
            break;
        }
    }

    // The ")" that ends an argument list: read past it.
    void endOfArguments()
    {
        if (m_tok != Tok::RParen)
            fail(m_pos, m_tok == Tok::End ? QStringLiteral("缺少“)”") : QStringLiteral("缺少运算符、“,”或“)”"));
        next();
    }

    // YTD(name): a variable of its own.
    void yearToDate(int pos)
    {
        if (m_tok != Tok::Name || functionNamed(m_name) != Function::None)
            fail(m_pos, QStringLiteral("YTD的参数应为一个工资项目，如YTD(f6)"));
        const QStringView item = m_name;
        next();
        if (m_tok == Tok::Comma)
            failArguments(Function::Ytd, pos);
        if (m_tok != Tok::RParen)
            fail(m_pos, QStringLiteral("YTD的参数应为一个工资项目，如YTD(f6)"));
        next();
        push(instr(PushVar, pos, variableIndex(VariableKind::YearToDate, item, pos)));
    }

    // IIF(c, a, b) as  c JumpUnlessOne a Jump b: only the branch taken runs.
    void iif(int pos)
    {
        const auto comma = [&] {
            if (m_tok == Tok::RParen)
                failArguments(Function::Iif, pos);
            if (m_tok != Tok::Comma)
                fail(m_pos, m_tok == Tok::End ? QStringLiteral("缺少“)”") : QStringLiteral("缺少运算符、“,”或“)”"));
            next();
        };
        auto &code = m_p.code;
        const int conditionPos = m_pos;
        expression(1);
        if (!m_comparison)
            m_p.plainConditions.push_back(conditionPos);
        comma();
        const size_t unless = code.size();
        code.push_back(instr(JumpUnlessOne, pos));
        const int before = --m_stack;
        expression(1);
        const bool comparison = m_comparison;
        comma();
        const size_t jump = code.size();
        code.push_back(instr(Jump, pos));
        m_stack = before;
        expression(1);
        if (m_tok == Tok::Comma)
            failArguments(Function::Iif, pos);
        endOfArguments();
        code[unless].a.i = qint64(jump + 1 - unless);
        code[jump].a.i = qint64(code.size() - jump);
        m_comparison = comparison && m_comparison;
    }

    qint64 variableIndex(VariableKind kind, QStringView name, int pos)
    {
        const QString key = kind == VariableKind::YearToDate  ? QStringLiteral("YTD(%1)").arg(name)
                            : kind == VariableKind::YearCount ? QStringLiteral("YTDN")
                            : kind == VariableKind::Parameter ? QStringLiteral("[%1]").arg(name)
                                                              : name.toString();
        for (qsizetype k = 0; k < m_p.names.size(); ++k)
            if (m_p.names[k] == key)
                return k;
        m_p.names.append(key);
        m_p.namePositions.push_back(pos);
        m_p.kinds.push_back(kind);
        m_p.items.append(name.toString());
        return m_p.names.size() - 1;
    }

    static double constantAsDouble(Kind kind, const Payload &p)
    {
        return kind == Kind::Float ? p.f : double(p.i);
    }

    // With every variable a floating-point number (the wage sheet's case), most formulas only
    // ever do double arithmetic on their operands, with the same results as the general rules.
    // Such a text gets a second code in which every operand is a double; the kinds are worked
    // out here once. Most integer operations (DIV, MOD, shifts, + - * of two integers), strings
    // and dates leave the text to the general code.
    void buildFastCode()
    {
        struct Static {
            Kind kind;
            bool computed; // not a bare constant
        };
        std::vector<Static> kinds;
        std::vector<Instr> fast;
        auto operand = [&kinds](quint8 from, Kind kind) {
            if (from == FromStack) {
                const Kind k = kinds.back().kind;
                kinds.pop_back();
                return k;
            }
            return from == FromVariable ? Kind::Float : kind;
        };
        // The end of an IIF's first branch waits for the end of the second, where the two
        // values meet: they must be of one kind for the fast code to know the kind.
        struct Join {
            size_t at;
            Static first;
        };
        std::vector<Join> joins;
        const auto join = [&](size_t at) {
            while (!joins.empty() && joins.back().at == at) {
                const Static a = joins.back().first;
                Static &b = kinds.back();
                // Integer constants may be beyond what a double holds exactly; computed integers
                // (comparisons) never are.
                if (a.kind != b.kind || (a.kind == Kind::Integer && !(a.computed && b.computed)))
                    return false;
                b.computed = a.computed && b.computed;
                joins.pop_back();
            }
            return true;
        };
        const std::vector<Instr> &code = m_p.code;
        for (size_t i = 0; i < code.size(); ++i) {
            if (!join(i))
                return;
            const Instr &in = code[i];
            Instr f = in;
            switch (in.op) {
            case PushConst:
                if (!isNumeric(in.kindA))
                    return;
                kinds.push_back({in.kindA, false});
                f.a.f = constantAsDouble(in.kindA, in.a);
                break;
            case PushVar:
                kinds.push_back({Kind::Float, true});
                break;
            case Neg:
            case Abs:
                if (kinds.back().kind != Kind::Float)
                    return;
                kinds.back().computed = true;
                break;
            case Not:
                kinds.back() = {Kind::Integer, true};
                break;
            case Min1:
            case Max1:
                if (kinds.back().kind != Kind::Float)
                    kinds.back().kind = Kind::Integer; // TRUE, NULL: small integers
                kinds.back().computed = true;
                break;
            case Tax:
            case TaxB:
                kinds.back() = {Kind::Float, true};
                break;
            case JumpUnlessOne:
                kinds.pop_back();
                break;
            case Jump:
                joins.push_back({i + size_t(in.a.i), kinds.back()});
                kinds.pop_back();
                break;
            case PushString:
            case Compl:
                return;
            default: {
                const Kind b = operand(in.fromB, in.kindB);
                const Kind a = operand(in.fromA, in.kindA);
                if (!isNumeric(a) || !isNumeric(b))
                    return;
                if (in.fromA == FromConstant)
                    f.a.f = constantAsDouble(in.kindA, in.a);
                if (in.fromB == FromConstant)
                    f.b.f = constantAsDouble(in.kindB, in.b);
                switch (in.op) {
                case Add:
                case Sub:
                case Mul:
                case Min:
                case Max:
                    if (a != Kind::Float && b != Kind::Float)
                        return;
                    [[fallthrough]];
                case Div:
                case Pow:
                case Round:
                    kinds.push_back({Kind::Float, true});
                    break;
                case Eq:
                case Ne:
                case Lt:
                case Le:
                case Gt:
                case Ge:
                case And:
                case Or:
                case Xor:
                    kinds.push_back({Kind::Integer, true});
                    break;
                default:
                    return;
                }
            }
            }
            fast.push_back(f);
        }
        if (!join(code.size()))
            return;
        const Static result = kinds.back();
        if (result.kind != Kind::Float && !(result.kind == Kind::Integer && result.computed))
            return;
        for (Instr &f : fast)
            f.op = fastOpcode(f);
        m_p.fast = std::move(fast);
        m_p.fastKind = result.kind;
    }

    static Instr instr(quint8 op, int pos, qint64 a = 0)
    {
        Instr in{op, FromStack, FromStack, Kind::Null, Kind::Null, pos, {}, {}};
        in.a.i = a;
        return in;
    }

    void push(const Instr &in)
    {
        m_p.code.push_back(in);
        m_maxDepth = std::max(m_maxDepth, ++m_stack);
    }

    static bool isConst(const Instr &in) { return in.op == PushConst; }
    static bool isLeaf(const Instr &in) { return in.op == PushConst || in.op == PushVar; }

    static Slot slotOf(const Instr &in)
    {
        Slot s;
        s.kind = in.kindA;
        std::memcpy(&s.i, &in.a, sizeof s.i);
        return s;
    }

    static void setConstant(Instr &in, const Slot &s)
    {
        in.op = PushConst;
        in.kindA = s.kind;
        std::memcpy(&in.a, &s.i, sizeof in.a);
    }

    // Operations on constants are done once here. One that fails stays in the code, so the
    // text still fails when it is evaluated, with the same message.
    void emitUnary(quint8 op, int pos, size_t start)
    {
        auto &code = m_p.code;
        if (code.size() - start == 1 && isConst(code.back())) {
            Slot a = slotOf(code.back());
            try {
                unaryOp(op, a, pos);
                setConstant(code.back(), a);
                return;
            } catch (const EvalError &) {
            }
        }
        code.push_back(instr(op, pos));
    }

    // The operands' code starts at lhs and rhs. An operand that is a lone variable or
    // constant moves into the operator itself.
    void emitBinary(quint8 op, int pos, size_t lhs, size_t rhs)
    {
        auto &code = m_p.code;
        --m_stack;
        const bool lhsLeaf = rhs - lhs == 1 && isLeaf(code[lhs]);
        const bool rhsLeaf = code.size() - rhs == 1 && isLeaf(code[rhs]);
        if (lhsLeaf && rhsLeaf && isConst(code[lhs]) && isConst(code[rhs])) {
            Slot a = slotOf(code[lhs]);
            const Slot b = slotOf(code[rhs]);
            StringPool unused;
            try {
                binaryOp(op, a, b, pos, unused);
                setConstant(code[lhs], a);
                code.pop_back();
                return;
            } catch (const EvalError &) {
            }
        }
        Instr in = instr(op, pos);
        if (rhsLeaf) {
            const Instr &leaf = code.back();
            in.fromB = leaf.op == PushVar ? FromVariable : FromConstant;
            in.kindB = leaf.kindA;
            in.b = leaf.a;
            code.pop_back();
        }
        if (lhsLeaf) {
            const Instr &leaf = code[lhs];
            in.fromA = leaf.op == PushVar ? FromVariable : FromConstant;
            in.kindA = leaf.kindA;
            in.a = leaf.a;
            code.erase(code.begin() + qsizetype(lhs));
        }
        code.push_back(in);
    }
};

} // namespace

Program compile(const QString &text)
{
    Program p;
    Parser(text, p).run();
    return p;
}

} // namespace formula

QStringList FormulaFunctionNames()
{
    QStringList names;
    for (const char *name : formula::kFunctionNames)
        if (*name)
            names << QString::fromLatin1(name);
    return names;
}

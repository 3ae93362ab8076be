/*
 * Cuts formula text into tokens for a parser. Each call to next() first skips blanks and comments,
 * records the token's 1-based position in m_pos, then looks at the first character and hands off
 * to a reader. That reader fills m_tok plus whichever value fields fit (m_kind with m_int or
 * m_float, m_string, m_name or m_op), and moves m_at past the token. Anything that does not read
 * throws EvalError through fail(). Keywords are matched case-insensitively, and m_name is a view
 * into the source text, so that text must outlive the token.
 */
#include "wages/ExpressionLexer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

namespace formula {

[[noreturn]] void fail(int pos, const QString &reason)
{
    throw EvalError(pos, reason);
}

namespace {

inline bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

// Any non-ASCII character that is not a space starts a name, so names in other scripts read
// without quoting; ASCII punctuation never does.
inline bool isNameStart(char16_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return !QChar(c).isSpace();
}

// Digits may continue a name but not start one, so "3a" reads as the number 3 followed by the name
// a.
inline bool isNameChar(char16_t c)
{
    return isNameStart(c) || isDigit(c);
}

} // namespace

// Case-insensitive comparison with an upper-case ASCII word.
bool isWord(QStringView name, const char *word)
{
    // Only ASCII lower case is folded, so word must be upper case; a name with any non-ASCII
    // character never matches, and "Div" matches "DIV".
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

namespace {

// yyyy/M/d or yyyy-M-d, a real day.
bool readDate(QStringView text, qint64 *julianDay)
{
    const qsizetype n = text.size();
    qsizetype k = 0;
    // Reads at most maxDigits digits and fails when fewer than minDigits arrived; a fifth year
    // digit is therefore left in place and then fails the separator test.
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
    // The second separator must equal the first, so text that mixes "/" and "-" is not a date.
    if (!number(1, 2, &m) || k >= n || text[k] != sep)
        return false;
    ++k;
    // The day must end the text: any trailing character rejects it.
    if (!number(1, 2, &d) || k != n)
        return false;
    // QDate rejects a month or day that does not exist; returning false rather than failing lets
    // the caller keep the text as a string.
    const QDate date(y, m, d);
    if (!date.isValid())
        return false;
    *julianDay = date.toJulianDay();
    return true;
}

} // namespace

void Lexer::skipBlanks()
{
    while (m_at < m_len) {
        const char16_t c = m_src[m_at].unicode();
        // Covers the ASCII space, tab through carriage return, and any non-ASCII space.
        if (c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x80 && QChar(c).isSpace())) {
            ++m_at;
        } else if (c == '/' && at(m_at + 1) == '/') {
            while (m_at < m_len && at(m_at) != '\n' && at(m_at) != '\r')
                ++m_at;
        } else if (c == '{') {
            // Brace comments do not nest: the first "}" closes one, and an unclosed one fails at
            // the brace's own 1-based position.
            const qsizetype end = m_src.indexOf(u'}', m_at + 1);
            if (end < 0)
                fail(m_at + 1, QStringLiteral("注释缺少“}”"));
            m_at = int(end) + 1;
        } else {
            return;
        }
    }
}

void Lexer::setConst(Kind kind, qint64 i)
{
    m_tok = Tok::Const;
    m_kind = kind;
    m_int = i;
}

void Lexer::setFloatConst(double f)
{
    m_tok = Tok::Const;
    m_kind = Kind::Float;
    m_float = f;
}

// Word operators pass length 0 because readName has already moved m_at past the word.
void Lexer::setOp(quint8 op, int length)
{
    m_tok = Tok::Op;
    m_op = op;
    m_at += length;
}

void Lexer::next()
{
    skipBlanks();
    // Set after skipping blanks, so an error points at the token rather than at the blanks before
    // it.
    m_pos = m_at + 1;
    if (m_at >= m_len) {
        // Once the text is used up, every later call yields End again.
        m_tok = Tok::End;
        return;
    }
    const char16_t c = m_src[m_at].unicode();
    if (isDigit(c))
        return readNumber();
    if (isNameStart(c))
        return readName();
    // A number must start with a digit, so ".5" reaches the error below.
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
        // The two-character forms are tested first, so "<>" and "<=" are never read as "<"
        // followed by another token.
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
    // Printable ASCII is shown as itself; anything else as U+ and four hex digits, e.g. character
    // 0x7f as U+007f.
    const QString shown = c >= 0x20 && c < 0x7f
                              ? QString(QChar(c))
                              : QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    fail(m_pos, QStringLiteral("无法识别的字符“%1”").arg(shown));
}

void Lexer::readNumber()
{
    const int start = m_at;
    qint64 v = 0;
    bool overflow = false;
    while (isDigit(at(m_at))) {
        // Once overflow is set, short-circuiting stops the builtins from running; the wrapped v is
        // then unused because the text is reparsed as a double below.
        overflow = overflow || __builtin_mul_overflow(v, 10, &v) ||
                   __builtin_add_overflow(v, qint64(at(m_at) - '0'), &v);
        ++m_at;
    }
    // A dot counts only when a digit follows it, so "5." reads as 5 and then fails on the dot.
    const bool fraction = at(m_at) == '.' && isDigit(at(m_at + 1));
    if (fraction) {
        ++m_at;
        while (isDigit(at(m_at)))
            ++m_at;
    }
    // A literal with a fraction, or an integer beyond qint64 such as 9223372036854775808, is
    // converted by from_chars and becomes a Float constant.
    if (!fraction && !overflow)
        return setConst(Kind::Integer, v);
    const QByteArray digits = QStringView(m_src).mid(start, m_at - start).toLatin1();
    double f = 0;
    const auto r = std::from_chars(digits.constData(), digits.constData() + digits.size(), f);
    if (r.ec != std::errc() || !std::isfinite(f))
        fail(start + 1, QStringLiteral("数字超出范围"));
    setFloatConst(f);
}

void Lexer::readHex()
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
        // Allows at most eight hex digits, so v tops out at 4294967295 and "$FFFFFFFF" is that
        // positive number, never -1.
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
void Lexer::readQuoted(char16_t quote)
{
    const int start = m_at++;
    m_string.clear();
    for (;;) {
        // Each pass copies text up to the next quote; if the same quote follows at once, the pair
        // stands for one quote and reading goes on, so 'it''s' reads as it's.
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
    // Ten characters is the longest yyyy-MM-dd form. Text that does not read as a date, including
    // text with a doubled quote, stays a String token.
    if (quote == '\'' && m_string.size() <= 10 && readDate(m_string, &jd))
        return setConst(Kind::Date, jd);
    m_tok = Tok::String;
}

// [name]: a wage parameter. The name is what stands between the brackets, without blanks
// around it; it holds no bracket itself.
void Lexer::readParameter()
{
    const int start = m_at++;
    const qsizetype end = m_src.indexOf(u']', m_at);
    const qsizetype open = m_src.indexOf(u'[', m_at);
    if (end < 0)
        fail(start + 1, QStringLiteral("参数名缺少结尾的“]”"));
    // Both searches start after "[", so "[a[b]" fails at the inner bracket's 1-based position.
    if (open >= 0 && open < end)
        fail(int(open) + 1, QStringLiteral("参数名中不能有“[”"));
    m_name = QStringView(m_src).mid(m_at, end - m_at).trimmed();
    m_at = int(end) + 1;
    // "[ ]" is empty after trimming and fails as well.
    if (m_name.isEmpty())
        fail(start + 1, QStringLiteral("“[]”中应写参数名，如[养老个人比例]"));
    m_tok = Tok::Param;
}

void Lexer::readName()
{
    const int start = m_at;
    while (m_at < m_len && isNameChar(m_src[m_at].unicode()))
        ++m_at;
    m_name = QStringView(m_src).mid(start, m_at - start);
    // Branching on length first means most names are compared with few keywords or none.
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
        // NULL and UNASSIGNED both give a Null constant.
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
    // Every other word, including function names such as MIN or ROUND, reaches the parser as a
    // Name.
    m_tok = Tok::Name;
}

} // namespace formula

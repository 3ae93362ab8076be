#pragma once

#include "wages/ExpressionOps.h"

#include <QString>
#include <QStringView>

namespace formula {

// Throws the EvalError of a text that does not read, at a 1-based position.
[[noreturn]] void fail(int pos, const QString &reason);

// Case-insensitive comparison with an upper-case ASCII word.
bool isWord(QStringView name, const char *word);

// Cuts a formula text into tokens, one at a time, left to right: numbers, strings and dates,
// names, [parameters], brackets, commas and operators; blanks and comments ("// …", "{…}") are
// skipped. The parser reads the current token from the members below and calls next().
class Lexer {
protected:
    explicit Lexer(const QString &text) : m_src(text), m_len(int(text.size())) {}

    enum class Tok { End, Const, String, Name, Param, LParen, RParen, Comma, Op, Not, Tilde };

    // Reads the next token. Throws EvalError for a character or a literal that does not read.
    void next();

    // The current token. m_pos is 1-based.
    Tok m_tok = Tok::End;
    int m_pos = 0;
    quint8 m_op = 0;
    Kind m_kind = Kind::Null;
    qint64 m_int = 0;
    double m_float = 0;
    QString m_string;
    QStringView m_name; // into the text

private:
    const QString &m_src;
    const int m_len;
    int m_at = 0; // next character to read

    char16_t at(int k) const { return k < m_len ? m_src[k].unicode() : 0; }

    void skipBlanks();
    void setConst(Kind kind, qint64 i);
    void setFloatConst(double f);
    void setOp(quint8 op, int length);
    void readNumber();
    void readHex();
    void readQuoted(char16_t quote);
    void readParameter();
    void readName();
};

} // namespace formula

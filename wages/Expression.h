#pragma once

#include "wages/EvalError.h"
#include "wages/Value.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The language of wage formulas and conditions.
//
//   numbers     12  1.5  $FF (up to 8 hex digits); the point is always the decimal mark
//   names       a letter, "_" or a non-ASCII character, then those or digits: f3, JJe, 工龄
//   strings     "text" ("" inside for a quote), or 'text' when it is not a date
//   dates       '2015/1/3' or '2015-1-3' (at most 10 characters, four-digit year)
//   constants   PI TRUE FALSE NULL UNASSIGNED          comments  // to line end, { ... }
//   operators, loosest first, each level grouping from the left:
//     OR | XOR | AND | = | <> | < | <= | > | >= | SHL SHR | + - | * | DIV MOD / |
//     prefix NOT ~ | prefix - | ^
// Words and constants ignore case; names keep it ("JJe" and "jje" are two names). Blanks,
// including the full-width space, separate tokens.
// Comparisons give the integer 1 or 0, so AND/OR/XOR of comparisons are the logical
// connectives. DIV and MOD truncate both operands and give the quotient toward zero and the
// remainder with the dividend's sign.
//
// Choices where the formula language leaves room, kept deliberately plain:
// - A name the variable lookup has no value for fails the evaluation. A misspelt item code
//   must not quietly count as 0 in somebody's wage.
// - TRUE and FALSE count as 1 and 0, NULL/UNASSIGNED as 0, for every operator; the result of
//   an operator is never a boolean or null. Integers stay integers in + - * until they
//   would overflow, then become floating-point; / and ^ always give floating-point.
// - A floating-point result that is infinite or not a number fails (e.g. 0^-1, 9^999).
// - DIV, MOD, ~, AND, OR, XOR, SHL and SHR work on 64-bit integers: a float is truncated, one
//   out of that range fails. Shift counts outside 0..63 give 0; SHR shifts in zeros.
// - Strings: + joins two strings; the six comparisons compare two strings by character
//   codes (case matters). Dates: the comparisons, date - date (days, an integer) and
//   date + / - a whole number of days (a date in years 1..9999). Any other use of a string or
//   a date, including comparing one with a number, fails as unsuitable types.
// - A name followed by "(" (a function call) fails: the language has no functions. So do
//   statements (":=", ";", IF ... THEN) and a unary "+".
// - An empty text fails.

namespace formula {
struct Program;
}

// The lookup gives a variable's value, or no value (std::nullopt) for a name it does not know.
// An exception thrown by the lookup makes the evaluation fail.
using VariableLookup = std::function<std::optional<Value>(const QString &name)>;

// A formula text compiled once and evaluated any number of times with fresh variable values.
// Compiling never throws for a bad text: the syntax error is kept and thrown by every
// evaluation, so a text fails when it is evaluated, not before. Evaluation keeps no state;
// copies share the compiled code.
class Expression {
public:
    Expression() : Expression(QString()) {}
    explicit Expression(const QString &text);

    const QString &text() const { return m_text; }
    bool isValid() const { return !m_error.has_value(); }
    const std::optional<EvalError> &syntaxError() const { return m_error; }

    // The distinct names of the text, as written, in the order they first appear.
    const QStringList &variables() const;
    // Where each name of variables() first appears: 1-based, counted as EvalError counts.
    const std::vector<int> &variablePositions() const;

    // A failure that every evaluation meets, whatever the variables hold: an operation on
    // constants that fails ("a"*2), or a division by a constant zero (f1/0; *divisionByZero
    // says which). None for a text that does not parse: syntaxError() says that.
    std::optional<EvalError> certainFailure(bool *divisionByZero = nullptr) const;

    // values[i] is the value of variables()[i] for this evaluation. The wage sheet's values
    // are all floating-point numbers; that form is the fastest.
    Value evaluate(std::span<const Value> values) const;
    Value evaluate(std::span<const double> values) const;
    // Asks the lookup once for each name of variables(), in that order, then computes.
    Value evaluate(const VariableLookup &lookup) const;

    // The same evaluation without the floating-point shortcut, for tests that hold the
    // shortcut to the general rules.
    Value evaluateByGeneralRules(std::span<const double> values) const;

private:
    void checkCount(size_t count) const
    {
        if (m_error || count != m_variableCount)
            refuse(count);
    }
    [[noreturn]] void refuse(size_t count) const;

    QString m_text;
    std::optional<EvalError> m_error;
    std::shared_ptr<const formula::Program> m_program;
    size_t m_variableCount = 0;
};

// Compiles and evaluates in one go.
Value Evaluate(const QString &text, const VariableLookup &lookup);

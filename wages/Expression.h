#pragma once

#include "store/TaxTable.h"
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
//   parameters  a wage parameter's name in square brackets: [社保基数下限] (blanks inside the
//               brackets around the name do not count)
//   strings     "text" ("" inside for a quote), or 'text' when it is not a date
//   dates       '2015/1/3' or '2015-1-3' (at most 10 characters, four-digit year)
//   constants   PI TRUE FALSE NULL UNASSIGNED          comments  // to line end, { ... }
//   operators, loosest first, each level grouping from the left:
//     OR | XOR | AND | = | <> | < | <= | > | >= | SHL SHR | + - | * | DIV MOD / |
//     prefix NOT ~ | prefix - | ^
//   functions   MIN(a, b, ...)  MAX(a, b, ...)  ABS(x)  ROUND(x, n)  IIF(c, a, b)
//               YTD(f3)  YTDN  TAX(x)  TAXB(x)
// Words, constants and function names ignore case; names keep it ("JJe" and "jje" are two
// names). Blanks, including the full-width space, separate tokens. A function name is no
// variable: MIN without "(" is an error, and so is a wrong number of arguments, at the
// function's name.
// Comparisons give the integer 1 or 0, so AND/OR/XOR of comparisons are the logical
// connectives. DIV and MOD truncate both operands and give the quotient toward zero and the
// remainder with the dividend's sign.
//
// Functions:
// - MIN, MAX: the smallest, largest of one or more numbers; integers stay integers, with a
//   floating-point argument the result is floating-point.
// - ABS(x); ROUND(x, n): x to n decimals by the program's money rounding (15 significant digits,
//   then half away from zero), n a whole number from -6 to 6 (-1 rounds to tens).
// - IIF(c, a, b): a when c holds as a formula's condition holds (its value is 1), b otherwise.
//   Only the chosen branch runs, so IIF(f2=0, 0, f1/f2) never divides by zero.
// - YTD(f3): the sum of item f3 over the year's earlier pay months; YTDN: the number of the
//   year's pay months, this one included. Both are variables that the caller supplies, under
//   the names "YTD(f3)" and "YTDN"; YTD's argument must be a name.
// - [name]: a wage parameter, a variable the caller supplies under the name with its brackets
//   ("[养老个人比例]"): the value valid in the month calculated. It is the same for every line
//   of a month, so the calculation binds it into the code as a number (BoundExpression).
// - TAX(x): individual income tax on x by the cumulative withholding table; TAXB(x): tax on a
//   year-end bonus x, banded by x / 12 in the monthly table (TaxTables). Both are money: the
//   income is taken to the cent and the tax rounded to it.
//
// Choices where the formula language leaves room, kept deliberately plain:
// - A name the variable lookup has no value for fails the evaluation when it is read. A
//   misspelt item code must not quietly count as 0 in somebody's wage.
// - TRUE and FALSE count as 1 and 0, NULL/UNASSIGNED as 0, for every operator and function; the
//   result of an operator is never a boolean or null (IIF gives its branch's value as it is).
//   Integers stay integers in + - * until they would overflow, then become floating-point; /,
//   ^, ROUND, TAX and TAXB always give floating-point.
// - A floating-point result that is infinite or not a number fails (e.g. 0^-1, 9^999).
// - DIV, MOD, ~, AND, OR, XOR, SHL and SHR work on 64-bit integers: a float is truncated, one
//   out of that range fails. Shift counts outside 0..63 give 0; SHR shifts in zeros.
// - Strings: + joins two strings; the six comparisons compare two strings by character
//   codes (case matters). Dates: the comparisons, date - date (days, an integer) and
//   date + / - a whole number of days (a date in years 1..9999). Any other use of a string or
//   a date, including comparing one with a number or giving one to a function, fails as
//   unsuitable types.
// - A name followed by "(" that is no function fails. So do statements (":=", ";",
//   IF ... THEN) and a unary "+".
// - An empty text fails.

// What a variable of the text stands for.
enum class VariableKind : quint8 {
    Name,       // a name as written: f3, JJe
    YearToDate, // YTD(f3), named "YTD(f3)"
    YearCount,  // YTDN, named "YTDN"
    Parameter,  // [养老个人比例], named so, brackets and all
};

namespace formula {
struct Program;
struct FastStep;
// Runs fast code (every operand a double). False when the general code has to decide, which
// includes every failure, so that failures have one source of messages.
using FastRunner = bool (*)(const FastStep *code, const double *vars, double *result, const TaxTables &tax);
} // namespace formula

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
    // What each name of variables() stands for, and what it reads: the name itself, the item a
    // YTD sums, the parameter's name without its brackets, or empty for YTDN.
    const std::vector<VariableKind> &variableKinds() const;
    const QStringList &variableItems() const;
    // The text reads the item (or JJe, JSl), plainly or through YTD.
    bool reads(const QString &name) const;
    // The names of the wage parameters the text reads, without brackets, in order of appearance.
    QStringList parameters() const;
    // Where the first argument of an IIF is no comparison: such a condition holds only when its
    // value is 1, so IIF(f3, a, b) takes b when f3 is 2. Positions of the argument, 1-based.
    const std::vector<int> &plainConditions() const;
    // The text calls TAX or TAXB: its value depends on the tax tables.
    bool usesTax() const;

    // A failure that every evaluation meets, whatever the variables hold: an operation on
    // constants that fails ("a"*2), or a division by a constant zero (f1/0; *divisionByZero
    // says which). None for a text that does not parse: syntaxError() says that.
    std::optional<EvalError> certainFailure(bool *divisionByZero = nullptr) const;

    // values[i] is the value of variables()[i] for this evaluation. The wage sheet's values
    // are all floating-point numbers; that form is the fastest. TAX and TAXB use the tables
    // given.
    Value evaluate(std::span<const Value> values, const TaxTables &tax = TaxTables::delivered()) const;
    Value evaluate(std::span<const double> values, const TaxTables &tax = TaxTables::delivered()) const;
    // Asks the lookup once for each name of variables(), in that order, then computes. A name
    // the lookup has no value for fails the evaluation only if the code reads it (a branch of
    // IIF not taken does not).
    Value evaluate(const VariableLookup &lookup, const TaxTables &tax = TaxTables::delivered()) const;

    // The same evaluation without the floating-point shortcut, for tests that hold the
    // shortcut to the general rules.
    Value evaluateByGeneralRules(std::span<const double> values, const TaxTables &tax = TaxTables::delivered()) const;

private:
    friend class BoundExpression;
    void checkCount(size_t count) const
    {
        if (m_error || count != m_variableCount)
            refuse(count);
    }
    [[noreturn]] void refuse(size_t count) const;
    Value evaluateValues(const Value *values, const bool *missing, size_t count, const TaxTables &tax) const;

    QString m_text;
    std::optional<EvalError> m_error;
    std::shared_ptr<const formula::Program> m_program;
    size_t m_variableCount = 0;
};

// A compiled text bound to where its variables live: variable k of the text reads
// values[places[k]] of the array each run is given. A calculation binds its formulas once to the
// layout of its rows and runs them over row after row; nothing is looked up or gathered per run.
class BoundExpression {
public:
    // A place that is a number rather than a place: the variable is constants[k] in every run,
    // as if that number were written in the text (a wage parameter, the same for a whole month).
    static constexpr int Constant = -1;

    // places holds one place per variable of the text (as many as variables()); a text that did
    // not compile binds to none and fails every run with its syntax error. constants is empty, or
    // holds one number per variable, read where the place is Constant.
    BoundExpression(const Expression &expression, std::span<const int> places, std::span<const double> constants = {});

    const Expression &expression() const { return m_expression; }

    // Expression::evaluate over the numbers at the bound places.
    Value evaluate(const double *values, const TaxTables &tax = TaxTables::delivered()) const;
    // The quick way for a numeric result: true and *number (what evaluate's value's number()
    // is) when the floating-point shortcut decides; false when evaluate() has to, failures
    // included.
    // Inline: a wage calculation makes this call for every item of every worker.
    bool evaluateNumber(const double *values, double *number, const TaxTables &tax = TaxTables::delivered()) const
    {
        if (!m_run || !m_run(m_fast, values, number, tax))
            return false;
        // As the value evaluate() gives, read as a number.
        if (m_integral)
            *number = double(qint64(*number));
        return true;
    }

private:
    Expression m_expression;
    std::shared_ptr<const formula::Program> m_program; // variables renumbered to their places
    const formula::FastStep *m_fast = nullptr;         // m_program's threaded code, if any
    formula::FastRunner m_run = nullptr;               // and what runs it
    bool m_integral = false;                           // its result is an integer
};

// The names of the formula language's functions, in capitals: MIN MAX ABS ROUND IIF YTD YTDN TAX
// TAXB (written in any case).
QStringList FormulaFunctionNames();

// Compiles and evaluates in one go.
Value Evaluate(const QString &text, const VariableLookup &lookup, const TaxTables &tax = TaxTables::delivered());

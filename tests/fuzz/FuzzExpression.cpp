// Feeds arbitrary texts to the formula evaluator. Besides crashes, hangs and sanitizer
// reports it stops on: an exception other than EvalError, two evaluations of one text that
// differ, the floating-point shortcut disagreeing with the general rules, an IIF whose branch
// not taken changes the outcome (that branch divides by zero and reads a name without a value,
// so running it would fail), and the text bound to places of a longer line of numbers giving
// other than the text given its numbers in order, also with its [parameters] bound into the code
// as numbers.

#include "wages/Expression.h"

#include <QDate>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

const double Numbers[] = {0, 1, -1, 0.5, 2.5, 100, 150, 99.5, 1e300, -1e-300, 4503599627370497.0, 9.3e18};

double numberFor(const QString &name)
{
    return Numbers[qHash(name) % std::size(Numbers)];
}

// A variable's kind comes from the first letter of its name, so the fuzzer can reach every
// kind and every way a lookup ends.
std::optional<Value> lookup(const QString &name)
{
    switch (name.front().unicode()) {
    case 's':
        return Value(QStringLiteral("文字") + name);
    case 'd':
        return Value(QDate(2015, 1, 31));
    case 'n':
        return Value();
    case 'b':
        return Value(name.size() % 2 == 0);
    case 'i':
        return Value(qint64(name.size()) * 1000003 - 7);
    case 'm':
        return Value(std::numeric_limits<qint64>::min());
    case 'M':
        return Value(std::numeric_limits<qint64>::max());
    case 'x':
        throw std::runtime_error("lookup failed");
    case 'e':
        throw AppError(QStringLiteral("没有这一列"));
    case 'u':
        return std::nullopt;
    default:
        return Value(numberFor(name));
    }
}

struct Outcome {
    std::optional<Value> value;
    int errorPosition = 0;
    QString message;
    QString reason;
};

template <typename F> Outcome outcomeOf(F &&evaluate)
{
    Outcome o;
    try {
        o.value = evaluate();
        (void)o.value->displayText();
    } catch (const EvalError &e) {
        o.errorPosition = e.position();
        o.message = e.message();
        o.reason = e.reason();
    }
    return o;
}

bool same(const Outcome &a, const Outcome &b)
{
    if (a.errorPosition != b.errorPosition || a.message != b.message ||
        a.value.has_value() != b.value.has_value())
        return false;
    if (!a.value)
        return true;
    if (a.value->kind() == Value::Kind::Float && b.value->kind() == Value::Kind::Float &&
        std::isnan(a.value->floating()) && std::isnan(b.value->floating()))
        return true;
    return *a.value == *b.value;
}

// The outcome of a text placed in a longer one `shift` characters on: the same value, or the same
// failure further on.
bool sameShifted(const Outcome &a, const Outcome &b, int shift)
{
    if (a.value || b.value)
        return same(a, b);
    return a.reason == b.reason && a.errorPosition + shift == b.errorPosition;
}

[[noreturn]] void stop(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", what, text.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096) // longer texts only cost time
        return 0;
    // Mostly UTF-8; a leading 0xFE byte makes the rest UTF-16, lone surrogates and all.
    const QString text =
        size > 0 && data[0] == 0xFE
            ? QString::fromUtf16(reinterpret_cast<const char16_t *>(data + 1), qsizetype((size - 1) / 2))
            : QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const Expression e(text);
    const Outcome first = outcomeOf([&] { return e.evaluate(VariableLookup(lookup)); });
    const Outcome again = outcomeOf([&] { return Evaluate(text, lookup); });
    if (!same(first, again))
        stop("two evaluations differ", text);

    // As the branch IIF takes, the text gives what it gives on its own; the other branch never runs.
    static const QString missing = QStringLiteral("uNever");
    if (!e.syntaxError() && !e.variables().contains(missing)) {
        static const QString never = "1/0+" + missing;
        const struct {
            QString before, after;
        } wrappings[] = {{"IIF(0, " + never + ", ", ")"}, {"iif(f1=f1, ", ", " + never + ")"}};
        for (const auto &w : wrappings) {
            const QString wrapped = w.before + text + '\n' + w.after; // a // comment ends at the line's end
            const Expression iif(wrapped);
            if (iif.syntaxError()) { // only the nesting can be too deep now
                if (!iif.syntaxError()->reason().contains(QStringLiteral("嵌套太深")))
                    stop("a text that compiles does not compile as an IIF branch", text);
                continue;
            }
            const Outcome branch = outcomeOf([&] { return iif.evaluate(VariableLookup(lookup)); });
            if (!sameShifted(first, branch, int(w.before.size())))
                stop("IIF's branch differs from the text on its own", text);
        }
    }

    std::vector<double> numbers;
    for (const QString &name : e.variables())
        numbers.push_back(numberFor(name));
    // With the delivered tax tables and with odd ones of a user's own.
    static const TaxTables own = [] {
        TaxTables t;
        t.cumulative.bands = {{0.01, 0, -1e12}, {1e12, 100, 0}, {std::nullopt, 45.5, 1e12}};
        t.bonus.bands = {{std::nullopt, 3, 0}};
        return t;
    }();
    for (const TaxTables *tables : {&TaxTables::delivered(), &own}) {
        const Outcome fast = outcomeOf([&] { return e.evaluate(std::span<const double>(numbers), *tables); });
        const Outcome general =
            outcomeOf([&] { return e.evaluateByGeneralRules(std::span<const double>(numbers), *tables); });
        if (!same(fast, general))
            stop("the shortcut differs from the general rules", text);

        // The numbers scattered backwards over a line twice as long, with decoys between them.
        std::vector<double> line(2 * numbers.size() + 1, std::nan(""));
        std::vector<int> places;
        for (size_t k = 0; k < numbers.size(); ++k) {
            places.push_back(int(line.size() - 1 - 2 * k));
            line[size_t(places.back())] = numbers[k];
        }
        const BoundExpression bound(e, places);
        const Outcome atPlaces = outcomeOf([&] { return bound.evaluate(line.data(), *tables); });
        if (!same(fast, atPlaces))
            stop("the bound text differs from the text", text);
        double number = 0;
        if (bound.evaluateNumber(line.data(), &number, *tables) &&
            !(fast.value && (fast.value->kind() == Value::Kind::Float || fast.value->kind() == Value::Kind::Integer) &&
              (fast.value->number() == number || (std::isnan(number) && std::isnan(fast.value->number())))))
            stop("the bound text's number differs from the text's value", text);

        // The parameters as numbers in the code, the rest at their places, as a month binds them.
        if (!e.parameters().isEmpty()) {
            std::vector<int> withConstants = places;
            for (size_t k = 0; k < numbers.size(); ++k)
                if (e.variableKinds()[k] == VariableKind::Parameter)
                    withConstants[k] = BoundExpression::Constant;
            const BoundExpression constants(e, withConstants, numbers);
            if (!same(fast, outcomeOf([&] { return constants.evaluate(line.data(), *tables); })))
                stop("the text with its parameters bound as numbers differs from the text", text);
            if (constants.evaluateNumber(line.data(), &number, *tables) &&
                !(fast.value &&
                  (fast.value->kind() == Value::Kind::Float || fast.value->kind() == Value::Kind::Integer) &&
                  (fast.value->number() == number || (std::isnan(number) && std::isnan(fast.value->number())))))
                stop("the number with parameters bound differs from the text's value", text);
        }
    }
    return 0;
}

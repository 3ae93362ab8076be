/*
 * Compiles a formula text once into a Program shared by every copy of the Expression, or keeps the
 * EvalError and shares one empty Program. Evaluation first tries the program's threaded fast
 * runner on plain doubles and falls back to the general interpreter when that runner is absent or
 * declines, or when values are not all Float. BoundExpression copies a valid program and rewrites
 * each variable index into a place in the caller's array, or into a fixed number, so the wage
 * sheet can evaluate straight from its rows. Evaluate compiles and runs a text in one call.
 */
#include "wages/Expression.h"

#include "wages/ExpressionCompiler.h"
#include "wages/ExpressionRunner.h"

#include <algorithm>

using namespace formula;

namespace {

// Shared by every text that does not compile, so that such an Expression costs nothing.
const std::shared_ptr<const Program> &emptyProgram()
{
    // A function-local static is built once, on first use, in a thread-safe way.
    static const std::shared_ptr<const Program> empty = std::make_shared<const Program>();
    return empty;
}

Value fastValue(const Program &p, double v)
{
    // The fast runner always yields a double; when the program's fast result kind is not Float it
    // is converted to qint64, which truncates toward zero.
    return p.fastKind == Kind::Float ? Value(v) : Value(qint64(v));
}

} // namespace

Expression::Expression(const QString &text) : m_text(text)
{
    try {
        // The fast code is threaded before the Program is shared, so every copy sees it ready.
        Program p = compile(text);
        threadFastCode(p);
        m_program = std::make_shared<const Program>(std::move(p));
        m_variableCount = size_t(m_program->names.size());
    } catch (const EvalError &e) {
        // Only EvalError is caught; other exceptions from compilation pass on to the caller.
        m_error = e;
        m_program = emptyProgram();
    }
}

const QStringList &Expression::variables() const
{
    return m_program->names;
}

const std::vector<int> &Expression::variablePositions() const
{
    return m_program->namePositions;
}

const std::vector<VariableKind> &Expression::variableKinds() const
{
    return m_program->kinds;
}

const QStringList &Expression::variableItems() const
{
    return m_program->items;
}

// Parameter entries are skipped, so a name read only as a parameter does not count.
bool Expression::reads(const QString &name) const
{
    const QStringList &items = m_program->items;
    for (qsizetype k = 0; k < items.size(); ++k)
        if (items[k] == name && m_program->kinds[size_t(k)] != VariableKind::Parameter)
            return true;
    return false;
}

QStringList Expression::parameters() const
{
    QStringList names;
    for (qsizetype k = 0; k < m_program->items.size(); ++k)
        if (m_program->kinds[size_t(k)] == VariableKind::Parameter)
            names << m_program->items[k];
    return names;
}

const std::vector<int> &Expression::plainConditions() const
{
    return m_program->plainConditions;
}

bool Expression::usesTax() const
{
    return m_program->usesTax;
}

// An invalid expression reports its compile error rather than the count mismatch, since its
// variable count is meaningless.
void Expression::refuse(size_t count) const
{
    if (m_error)
        throw *m_error;
    throw EvalError(1, QStringLiteral("给了%1个变量值，应为%2个").arg(count).arg(m_variableCount));
}

std::optional<EvalError> Expression::certainFailure(bool *divisionByZero) const
{
    if (divisionByZero)
        *divisionByZero = false;
    // An expression that did not compile reports nothing here; its fault is already its syntax
    // error.
    if (m_error)
        return std::nullopt;
    const std::optional<CertainFailure> failure = formula::certainFailure(*m_program);
    if (!failure)
        return std::nullopt;
    if (divisionByZero)
        *divisionByZero = failure->divisionByZero;
    return failure->error;
}

Value Expression::evaluate(std::span<const double> values, const TaxTables &tax) const
{
    checkCount(values.size());
    const Program &p = *m_program;
    double result;
    // The runner returns false when it cannot finish; the general interpreter then computes the
    // value from the same inputs.
    if (p.runner && p.runner(p.threaded.data(), values.data(), &result, tax))
        return fastValue(p, result);
    return run(p, values.data(), tax);
}

// Always uses the general interpreter, never the fast runner.
Value Expression::evaluateByGeneralRules(std::span<const double> values, const TaxTables &tax) const
{
    checkCount(values.size());
    return run(*m_program, values.data(), tax);
}

Value Expression::evaluate(std::span<const Value> values, const TaxTables &tax) const
{
    checkCount(values.size());
    return evaluateValues(values.data(), nullptr, values.size(), tax);
}

Value Expression::evaluateValues(const Value *values, const bool *missing, size_t n, const TaxTables &tax) const
{
    const Program &p = *m_program;
    const bool allFloat = std::all_of(values, values + n, [](const Value &v) { return v.kind() == Kind::Float; });
    // The fast path needs every value to be Float, none missing, and at most 16, the size of the
    // numbers buffer.
    if (p.runner && allFloat && !missing && n <= 16) {
        double numbers[16];
        for (size_t k = 0; k < n; ++k)
            numbers[k] = values[k].floating();
        double result;
        if (p.runner(p.threaded.data(), numbers, &result, tax))
            return fastValue(p, result);
    }
    // Up to 16 slots stay on the stack; more go to the heap. String slots point at the caller's
    // values, which outlive run().
    Slot buf[16];
    std::unique_ptr<Slot[]> heap;
    Slot *vars = buf;
    if (n > std::size(buf))
        vars = (heap = std::make_unique<Slot[]>(n)).get();
    for (size_t k = 0; k < n; ++k) {
        const Value &v = values[k];
        vars[k].kind = v.kind();
        if (v.kind() == Kind::String)
            vars[k].s = &v.string();
        else if (v.kind() == Kind::Float)
            vars[k].f = v.floating();
        else
            vars[k].i = v.integer();
    }
    return run(p, vars, missing, tax);
}

Value Expression::evaluate(const VariableLookup &lookup, const TaxTables &tax) const
{
    checkCount(m_variableCount);
    const QStringList &names = m_program->names;
    const size_t n = size_t(names.size());
    // Up to 8 values are looked up into stack buffers; more go to the heap.
    Value buf[8];
    bool absentBuf[8] = {};
    std::unique_ptr<Value[]> heap;
    std::unique_ptr<bool[]> absentHeap;
    Value *values = buf;
    bool *absent = absentBuf;
    if (n > std::size(buf)) {
        values = (heap = std::make_unique<Value[]>(n)).get();
        absent = (absentHeap = std::make_unique<bool[]>(n)).get();
    }
    bool anyAbsent = false;
    for (size_t k = 0; k < n; ++k) {
        const QString &name = names[qsizetype(k)];
        const int pos = m_program->namePositions[k];
        std::optional<Value> v;
        try {
            v = lookup(name);
        } catch (const AppError &e) {
            // The lookup's failure is tied to the variable's position, so the formula editor can
            // put the caret on that name.
            throw EvalError(pos, QStringLiteral("取“%1”的值失败：%2").arg(name, e.message()));
        } catch (const std::exception &e) {
            throw EvalError(pos, QStringLiteral("取“%1”的值失败：%2").arg(name, QString::fromLocal8Bit(e.what())));
        }
        // Fails when the code reads it: a branch of IIF not taken does not.
        absent[k] = !v;
        anyAbsent = anyAbsent || !v;
        if (v)
            values[k] = std::move(*v);
    }
    // The absent array is passed only when something is missing, which keeps the fast path open
    // when all values were found.
    return evaluateValues(values, anyAbsent ? absent : nullptr, n, tax);
}

namespace {

// The code with every variable index replaced by the place it is bound to, and every variable
// bound to a number (place Constant) by that number, as a floating-point constant: what a
// variable holds in the wage sheet's runs.
void rebind(std::vector<Instr> &code, bool fast, std::span<const int> places, std::span<const double> constants)
{
    const quint8 pushVar = fast ? quint8(FastPushVar) : quint8(PushVar);
    const auto bindOperand = [&](quint8 &from, Kind &kind, Payload &payload) {
        if (from != FromVariable)
            return;
        const size_t k = size_t(payload.i);
        if (places[k] == BoundExpression::Constant) {
            from = FromConstant;
            kind = Kind::Float;
            payload.f = constants[k];
        } else {
            payload.i = places[k];
        }
    };
    for (Instr &in : code) {
        if (in.op == pushVar) {
            const size_t k = size_t(in.a.i);
            if (places[k] == BoundExpression::Constant) {
                in.op = fast ? quint8(FastPushConst) : quint8(PushConst);
                in.kindA = Kind::Float;
                in.a.f = constants[k];
            } else {
                in.a.i = places[k];
            }
            continue;
        }
        // Fast steps numbered below FastBinary are left as they are.
        if (fast && in.op < FastBinary)
            continue;
        bindOperand(in.fromA, in.kindA, in.a);
        bindOperand(in.fromB, in.kindB, in.b);
        // A fast step's opcode says where its operands come from.
        if (fast)
            in.op = quint8(fastCode((in.op - FastBinary) / 9, in.fromA, in.fromB));
    }
}

} // namespace

BoundExpression::BoundExpression(const Expression &expression, std::span<const int> places,
                                 std::span<const double> constants)
    : m_expression(expression), m_program(expression.m_program)
{
    // An invalid expression keeps its shared empty program; evaluate then throws its syntax error.
    if (!expression.isValid())
        return;
    if (places.size() != expression.m_variableCount)
        expression.refuse(places.size());
    const bool anyConstant = std::find(places.begin(), places.end(), Constant) != places.end();
    // Constants are required only when some place is Constant, and then one per variable, indexed
    // like places.
    if (anyConstant && constants.size() != places.size())
        throw EvalError(1, QStringLiteral("给了%1个常数，应为%2个").arg(constants.size()).arg(places.size()));
    // The shared program is copied, so rebinding never changes what other Expressions or bindings
    // see.
    auto bound = std::make_shared<Program>(*expression.m_program);
    rebind(bound->code, false, places, constants);
    rebind(bound->fast, true, places, constants);
    threadFastCode(*bound);
    // Without a runner, m_run stays unset and evaluate always uses the general interpreter.
    if (bound->runner) {
        m_fast = bound->threaded.data();
        m_run = bound->runner;
        m_integral = bound->fastKind != Kind::Float;
    }
    m_program = std::move(bound);
}

Value BoundExpression::evaluate(const double *values, const TaxTables &tax) const
{
    if (const auto &error = m_expression.syntaxError())
        throw *error;
    const Program &p = *m_program;
    double result;
    // values is indexed by the places given at construction, not by the expression's variable
    // order.
    if (m_run && m_run(m_fast, values, &result, tax))
        return fastValue(p, result);
    return run(p, values, tax);
}

Value Evaluate(const QString &text, const VariableLookup &lookup, const TaxTables &tax)
{
    return Expression(text).evaluate(lookup, tax);
}

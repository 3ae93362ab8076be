#include "wages/ExpressionRunner.h"

#include "store/MyFun.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace formula {

namespace {

// Slots are copied field by field: a whole-struct copy of a slot that was just written field
// by field stalls the processor's store forwarding, which doubled the evaluation time.
inline void copySlot(Slot &to, const Slot &from)
{
    to.kind = from.kind;
    std::memcpy(&to.i, &from.i, sizeof to.i);
}

struct DoubleVars {
    const double *values;
    void load(Slot &to, qint64 k) const
    {
        to.kind = Kind::Float;
        to.f = values[k];
    }
};

struct SlotVars {
    const Slot *items;
    const bool *missing; // null: none is
    const Program *program;
    void load(Slot &to, qint64 k) const
    {
        if (missing && missing[k])
            throw EvalError(program->namePositions[size_t(k)],
                            QStringLiteral("未知的名称“%1”").arg(program->names[qsizetype(k)]));
        copySlot(to, items[k]);
    }
};

// AND, OR and XOR of integers up to 2^52 stay within 2^52, where doubles hold every integer
// and compare with any other number exactly as integers would.
inline bool exactInteger(double v, qint64 *out)
{
    if (!(std::fabs(v) <= 4503599627370496.0))
        return false;
    *out = qint64(v);
    return true;
}

// One binary step of the fast code; the top of the stack is acc, the rest below sp.
template <int Index, int FromA, int FromB>
inline bool fastStep(const Instr &in, const double *vars, double *&sp, double &acc)
{
    auto leaf = [vars](int from, const Payload &p) { return from == FromVariable ? vars[p.i] : p.f; };
    double x, y;
    if constexpr (FromB == FromStack) {
        y = acc;
        if constexpr (FromA == FromStack)
            x = *--sp;
        else
            x = leaf(FromA, in.a);
    } else {
        y = leaf(FromB, in.b);
        if constexpr (FromA != FromStack)
            *sp++ = acc;
        x = FromA == FromStack ? acc : leaf(FromA, in.a);
    }
    constexpr quint8 op = FastOperators[Index];
    if constexpr (op == Min || op == Max) {
        // As the general rules write it, so that a NaN operand goes the same way.
        acc = op == Min ? (y < x ? y : x) : (y > x ? y : x);
        return std::isfinite(acc);
    } else if constexpr (op == Round) {
        if (!(y >= -MaxRoundDecimals && y <= MaxRoundDecimals && y == std::trunc(y)))
            return false;
        acc = RoundFixed(int(y), x);
        return std::isfinite(acc);
    } else if constexpr (op >= Eq && op <= Ge) {
        acc = compare(op, x, y) ? 1 : 0;
        return true;
    } else if constexpr (op == And || op == Or || op == Xor) {
        qint64 i, j;
        if (!exactInteger(x, &i) || !exactInteger(y, &j))
            return false;
        acc = double(op == And ? i & j : op == Or ? i | j : i ^ j);
        return true;
    } else {
        if constexpr (op == Add)
            acc = x + y;
        else if constexpr (op == Sub)
            acc = x - y;
        else if constexpr (op == Mul)
            acc = x * y;
        else if constexpr (op == Div) {
            if (y == 0)
                return false;
            acc = x / y;
        } else
            acc = std::pow(x, y);
        return std::isfinite(acc);
    }
}

template <typename Vars> Value runGeneral(const Program &p, const Vars &vars, const TaxTables &tax)
{
    // Small formulas (all real ones) run on the machine stack without allocating.
    Slot buf[32];
    std::unique_ptr<Slot[]> heap;
    Slot *stack = buf;
    if (size_t(p.depth) > std::size(buf))
        stack = (heap = std::make_unique<Slot[]>(size_t(p.depth))).get();

    StringPool pool;
    Slot *top = stack - 1;
    auto load = [&vars](Slot &to, quint8 from, Kind kind, const Payload &payload) {
        if (from == FromVariable) {
            vars.load(to, payload.i);
        } else {
            to.kind = kind;
            std::memcpy(&to.i, &payload, sizeof to.i);
        }
    };
    const Instr *const code = p.code.data();
    const size_t size = p.code.size();
    for (size_t k = 0; k < size; ++k) {
        const Instr &in = code[k];
        switch (in.op) {
        case PushConst:
        case PushVar:
            load(*++top, in.op == PushVar ? FromVariable : FromConstant, in.kindA, in.a);
            continue;
        case JumpUnlessOne: {
            const bool taken = holds(*top--);
            if (!taken)
                k += size_t(in.a.i) - 1;
            continue;
        }
        case Jump:
            k += size_t(in.a.i) - 1;
            continue;
        case Tax:
        case TaxB:
            taxOp(in.op, *top, in.pos, tax);
            continue;
        case PushString:
            ++top;
            top->kind = Kind::String;
            top->s = &p.strings[size_t(in.a.i)];
            continue;
        case Neg:
        case Not:
        case Compl:
        case Abs:
        case Min1:
        case Max1:
            unaryOp(in.op, *top, in.pos);
            continue;
        }
        Slot b;
        if (in.fromB == FromStack)
            copySlot(b, *top--);
        else
            load(b, in.fromB, in.kindB, in.b);
        if (in.fromA != FromStack)
            load(*++top, in.fromA, in.kindA, in.a);
        binaryOp(in.op, *top, b, in.pos, pool);
    }
    return valueOf(*top);
}

} // namespace

bool runFast(const Program &p, const double *vars, double *result, const TaxTables &tax)
{
    const Instr *const code = p.fast.data();
    const size_t size = p.fast.size();
    if (size == 0)
        return false;
    // The top of the stack lives in acc, the rest below sp.
    double buf[33];
    std::unique_ptr<double[]> heap;
    double *sp = buf;
    if (size_t(p.depth) >= std::size(buf))
        sp = (heap = std::make_unique<double[]>(size_t(p.depth) + 1)).get();
    double acc = 0;

    // Threaded code: every step ends in a jump of its own to the next step's code, which the
    // processor predicts far better than one shared jump at the top of a loop.
    // Every fast operator with every pair of operand kinds, in the order of its step number.
#define JJGZ_OPERAND_PAIRS(X, INDEX)                                                                         \
    X(INDEX, 0, 0) X(INDEX, 0, 1) X(INDEX, 0, 2) X(INDEX, 1, 0) X(INDEX, 1, 1) X(INDEX, 1, 2) X(INDEX, 2, 0) \
        X(INDEX, 2, 1) X(INDEX, 2, 2)
#define JJGZ_EACH_FAST_STEP(X)                                                                               \
    JJGZ_OPERAND_PAIRS(X, 0) JJGZ_OPERAND_PAIRS(X, 1) JJGZ_OPERAND_PAIRS(X, 2) JJGZ_OPERAND_PAIRS(X, 3)      \
    JJGZ_OPERAND_PAIRS(X, 4) JJGZ_OPERAND_PAIRS(X, 5) JJGZ_OPERAND_PAIRS(X, 6) JJGZ_OPERAND_PAIRS(X, 7)      \
    JJGZ_OPERAND_PAIRS(X, 8) JJGZ_OPERAND_PAIRS(X, 9) JJGZ_OPERAND_PAIRS(X, 10) JJGZ_OPERAND_PAIRS(X, 11)    \
    JJGZ_OPERAND_PAIRS(X, 12) JJGZ_OPERAND_PAIRS(X, 13) JJGZ_OPERAND_PAIRS(X, 14) JJGZ_OPERAND_PAIRS(X, 15)  \
    JJGZ_OPERAND_PAIRS(X, 16)
#define JJGZ_BINARY_LABEL(INDEX, A, B) &&binary_##INDEX##_##A##_##B,
    static const void *const steps[] = {
        &&pushConst, &&pushVar, &&neg, &&notOp, &&absOp, &&keep, &&taxOp, &&taxOp, &&jumpUnlessOne, &&jump,
        JJGZ_EACH_FAST_STEP(JJGZ_BINARY_LABEL)};
#undef JJGZ_BINARY_LABEL
    static_assert(std::size(FastOperators) == 17, "one JJGZ_OPERAND_PAIRS of JJGZ_EACH_FAST_STEP per fast operator");
    static_assert(fastCode(16, 2, 2) + 1 == 10 + 17 * 9, "the table follows the opcodes");

    const Instr *in = code;
    const Instr *const end = code + size;
#define JJGZ_NEXT()                                                                                          \
    do {                                                                                                     \
        if (++in == end)                                                                                     \
            goto done;                                                                                       \
        goto *steps[in->op];                                                                                 \
    } while (0)
    goto *steps[in->op];

pushConst:
    *sp++ = acc;
    acc = in->a.f;
    JJGZ_NEXT();
pushVar:
    *sp++ = acc;
    acc = vars[in->a.i];
    JJGZ_NEXT();
neg:
    acc = -acc;
    JJGZ_NEXT();
notOp:
    acc = acc == 0 ? 1 : 0;
    JJGZ_NEXT();
absOp:
    acc = std::fabs(acc);
    JJGZ_NEXT();
keep:
    JJGZ_NEXT();
taxOp:
    acc = in->op == FastTax ? tax.tax(acc) : tax.bonusTax(acc);
    if (!std::isfinite(acc))
        return false;
    JJGZ_NEXT();
jumpUnlessOne: {
    const bool taken = acc == 1;
    acc = *--sp;
    if (!taken)
        in += in->a.i - 1;
    JJGZ_NEXT();
}
jump:
    in += in->a.i - 1;
    JJGZ_NEXT();

#define JJGZ_FAST_STEP(INDEX, A, B)                                                                          \
    binary_##INDEX##_##A##_##B : if (!fastStep<INDEX, A, B>(*in, vars, sp, acc)) return false;              \
    JJGZ_NEXT();
    JJGZ_EACH_FAST_STEP(JJGZ_FAST_STEP)
#undef JJGZ_FAST_STEP
#undef JJGZ_EACH_FAST_STEP
#undef JJGZ_OPERAND_PAIRS
#undef JJGZ_NEXT
done:
    *result = acc;
    return true;
}

Value run(const Program &p, const double *vars, const TaxTables &tax)
{
    return runGeneral(p, DoubleVars{vars}, tax);
}

Value run(const Program &p, const Slot *vars, const bool *missing, const TaxTables &tax)
{
    return runGeneral(p, SlotVars{vars, missing, &p}, tax);
}

namespace {

// The general code again, with an operand either known (a constant, or computed from constants
// only) or not (it depends on a variable).
class FailureWalk {
public:
    explicit FailureWalk(const Program &p) : m_p(p) {}

    struct Operand {
        bool known = false;
        Slot slot{};
    };

    // Follows code[from, to) with the stack; the failure every run meets there, if any.
    std::optional<CertainFailure> walk(size_t from, size_t to, std::vector<Operand> &stack)
    {
        try {
            for (size_t k = from; k < to; ++k) {
                const Instr &in = m_p.code[k];
                switch (in.op) {
                case PushConst:
                case PushVar:
                    stack.push_back(leaf(in.op == PushVar ? FromVariable : FromConstant, in.kindA, in.a));
                    continue;
                case PushString: {
                    Operand o;
                    o.known = true;
                    o.slot.kind = Kind::String;
                    o.slot.s = &m_p.strings[size_t(in.a.i)];
                    stack.push_back(o);
                    continue;
                }
                case Neg:
                case Not:
                case Compl:
                case Abs:
                case Min1:
                case Max1:
                    if (stack.back().known)
                        unaryOp(in.op, stack.back().slot, in.pos);
                    continue;
                case Tax:
                case TaxB:
                    // Fails only for what is no number; the amount depends on the tables in use.
                    if (stack.back().known)
                        taxOp(in.op, stack.back().slot, in.pos, TaxTables::delivered());
                    stack.back().known = false;
                    continue;
                case JumpUnlessOne: {
                    const Operand condition = stack.back();
                    stack.pop_back();
                    const size_t jump = k + size_t(in.a.i) - 1;
                    const size_t end = jump + size_t(m_p.code[jump].a.i);
                    if (condition.known) {
                        const bool taken = holds(condition.slot);
                        if (auto failure = taken ? walk(k + 1, jump, stack) : walk(jump + 1, end, stack))
                            return failure;
                    } else {
                        std::vector<Operand> other = stack;
                        const auto first = walk(k + 1, jump, stack);
                        const auto second = walk(jump + 1, end, other);
                        if (first && second)
                            return first;
                        if (first)
                            stack = std::move(other);
                        stack.back().known = false;
                    }
                    k = end - 1;
                    continue;
                }
                }
                Operand b;
                if (in.fromB == FromStack) {
                    b = stack.back();
                    stack.pop_back();
                } else {
                    b = leaf(in.fromB, in.kindB, in.b);
                }
                if (in.fromA != FromStack)
                    stack.push_back(leaf(in.fromA, in.kindA, in.a));
                Operand &a = stack.back();
                if ((in.op == Div || in.op == IntDiv || in.op == Mod) && b.known && zeroDivisor(in.op, b.slot))
                    return CertainFailure{EvalError(in.pos, QStringLiteral("除数为零")), true};
                if (a.known && b.known)
                    binaryOp(in.op, a.slot, b.slot, in.pos, m_pool);
                else
                    a.known = false;
            }
        } catch (const EvalError &e) {
            return CertainFailure{e, false};
        }
        return std::nullopt;
    }

private:
    static Operand leaf(quint8 from, Kind kind, const Payload &payload)
    {
        Operand o;
        if (from == FromConstant) {
            o.known = true;
            o.slot.kind = kind;
            std::memcpy(&o.slot.i, &payload, sizeof o.slot.i);
        }
        return o;
    }

    // A divisor that is zero as the operator reads it: DIV and MOD truncate it first.
    static bool zeroDivisor(quint8 op, const Slot &b)
    {
        if (!isNumeric(b.kind))
            return false;
        const double y = b.kind == Kind::Float ? b.f : double(b.i);
        return op == Div ? y == 0 : std::fabs(y) < 1;
    }

    const Program &m_p;
    StringPool m_pool;
};

} // namespace

std::optional<CertainFailure> certainFailure(const Program &p)
{
    std::vector<FailureWalk::Operand> stack;
    return FailureWalk(p).walk(0, p.code.size(), stack);
}

} // namespace formula

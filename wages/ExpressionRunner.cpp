#include "wages/ExpressionRunner.h"

#include "store/MyFun.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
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

// One binary step of the fast code; the top of the stack is acc, the rest below sp. Unchecked,
// a step leaves a result that is no finite number for the end of the run to catch.
template <int Index, int FromA, int FromB, bool Checked, bool Lean>
inline bool fastStep(const FastStep &in, const double *vars, double *&sp, double &acc)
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
        if constexpr (Lean)
            return false;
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
        } else {
            if constexpr (Lean)
                return false;
            acc = std::pow(x, y);
        }
        return !Checked || std::isfinite(acc);
    }
}

// The operators whose steps come unchecked as well: + - * and /, the first four of FastOperators.
constexpr int UncheckedOperators = 4;
static_assert(FastOperators[0] == Add && FastOperators[1] == Sub && FastOperators[2] == Mul && FastOperators[3] == Div);

// The end of a run, which also checks what the steps left unchecked.
inline bool finish(double acc, double *result)
{
    if (!std::isfinite(acc))
        return false;
    *result = acc;
    return true;
}

// How a binary step ends: checking that its result is a finite number, leaving that to the end of
// the run, or ending the run itself (the last step of code without jumps).
enum StepEnd { Checked, Unchecked, Last };

// The code addresses of a runner's steps.
struct StepCode {
    const void *const *checked;   // by fast opcode
    const void *const *unchecked; // by fast opcode, for the operators that come unchecked
    const void *const *last;      // by fast opcode, binary operators only
    const void *done;             // ends the run after any other step
};
// What runSteps<Lean>(nullptr, ...) leaves.
template <bool Lean> const StepCode *described = nullptr;

// The steps that call out of the runner: TAX, TAXB, ^ and ROUND. Code without them runs in the
// lean runner, which saves no registers on the way in.
bool callsOut(const Instr &in)
{
    if (in.op == FastTax || in.op == FastTaxB)
        return true;
    if (in.op < FastBinary)
        return false;
    const quint8 op = FastOperators[(in.op - FastBinary) / 9];
    return op == Pow || op == Round;
}

// A number that is not finite stays so through + - * of it, through being divided and through
// negation, ABS, one-argument MIN and MAX. A step whose result reaches the formula's result only
// that way needs no check of its own: the check of the result at the end catches it.
// Worked out for code without jumps; with IIF every step checks.
std::vector<bool> checksNeeded(const std::vector<Instr> &fast)
{
    const size_t n = fast.size();
    std::vector<bool> needed(n, true);
    if (std::any_of(fast.begin(), fast.end(),
                    [](const Instr &in) { return in.op == FastJumpUnlessOne || in.op == FastJump; }))
        return needed;
    struct Use {
        size_t by = 0;
        bool passesOn = false; // non-finite in, non-finite out
    };
    std::vector<std::optional<Use>> use(n);
    std::vector<std::optional<size_t>> stack; // the step that made each entry; none for a leaf
    auto take = [&](size_t by, bool passesOn) {
        if (const std::optional<size_t> made = stack.back())
            use[*made] = Use{by, passesOn};
        stack.pop_back();
    };
    for (size_t k = 0; k < n; ++k) {
        const Instr &in = fast[k];
        switch (in.op) {
        case FastPushConst:
        case FastPushVar:
            stack.push_back(std::nullopt);
            continue;
        case FastNeg:
        case FastAbs:
        case FastKeep:
        case FastNot:
        case FastTax:
        case FastTaxB:
            take(k, in.op == FastNeg || in.op == FastAbs || in.op == FastKeep);
            stack.push_back(k);
            continue;
        }
        const int index = (in.op - FastBinary) / 9;
        const quint8 op = FastOperators[index];
        const bool arithmetic = op == Add || op == Sub || op == Mul;
        if (in.fromB == FromStack)
            take(k, arithmetic);
        if (in.fromA == FromStack)
            take(k, arithmetic || op == Div);
        stack.push_back(k);
    }
    std::vector<bool> reachesEnd(n, false);
    for (size_t k = n; k-- > 0;) {
        reachesEnd[k] = k == n - 1 || (use[k] && use[k]->passesOn && reachesEnd[use[k]->by]);
        needed[k] = !reachesEnd[k];
    }
    return needed;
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

// Runs threaded code; with no code, leaves the addresses of its steps in described<Lean>. The
// lean runner has no steps that call out (they fail if reached).
template <bool Lean> bool runSteps(const FastStep *in, const double *vars, double *result, const TaxTables &tax)
{
    // Threaded code: every step ends in a jump of its own to the next step's code, which the
    // processor predicts far better than one shared jump at the top of a loop.
    // Every fast operator with every pair of operand kinds, in the order of its step number.
#define JJGZ_OPERAND_PAIRS(X, INDEX, END)                                                                              \
    X(INDEX, 0, 0, END)                                                                                                \
    X(INDEX, 0, 1, END)                                                                                                \
    X(INDEX, 0, 2, END) X(INDEX, 1, 0, END) X(INDEX, 1, 1, END) X(INDEX, 1, 2, END) X(INDEX, 2, 0, END)                \
        X(INDEX, 2, 1, END) X(INDEX, 2, 2, END)
#define JJGZ_EACH_UNCHECKED_STEP(X)                                                                                    \
    JJGZ_OPERAND_PAIRS(X, 0, 1) JJGZ_OPERAND_PAIRS(X, 1, 1) JJGZ_OPERAND_PAIRS(X, 2, 1) JJGZ_OPERAND_PAIRS(X, 3, 1)
#define JJGZ_EACH_FAST_STEP(X, END)                                                                                    \
    JJGZ_OPERAND_PAIRS(X, 0, END)                                                                                      \
    JJGZ_OPERAND_PAIRS(X, 1, END)                                                                                      \
    JJGZ_OPERAND_PAIRS(X, 2, END) JJGZ_OPERAND_PAIRS(X, 3, END) JJGZ_OPERAND_PAIRS(X, 4, END)                          \
        JJGZ_OPERAND_PAIRS(X, 5, END) JJGZ_OPERAND_PAIRS(X, 6, END) JJGZ_OPERAND_PAIRS(X, 7, END)                      \
            JJGZ_OPERAND_PAIRS(X, 8, END) JJGZ_OPERAND_PAIRS(X, 9, END) JJGZ_OPERAND_PAIRS(X, 10, END)                 \
                JJGZ_OPERAND_PAIRS(X, 11, END) JJGZ_OPERAND_PAIRS(X, 12, END) JJGZ_OPERAND_PAIRS(X, 13, END)           \
                    JJGZ_OPERAND_PAIRS(X, 14, END) JJGZ_OPERAND_PAIRS(X, 15, END) JJGZ_OPERAND_PAIRS(X, 16, END)
#define JJGZ_LABEL(INDEX, A, B, END) &&binary_##INDEX##_##A##_##B##_##END,
#define JJGZ_OTHER_STEPS                                                                                               \
    &&pushConst, &&pushVar, &&neg, &&notOp, &&absOp, &&keep, &&taxOp, &&taxBOp, &&jumpUnlessOne, &&jump,
    static const void *const checked[] = {JJGZ_OTHER_STEPS JJGZ_EACH_FAST_STEP(JJGZ_LABEL, 0)};
    static const void *const unchecked[] = {JJGZ_OTHER_STEPS JJGZ_EACH_UNCHECKED_STEP(JJGZ_LABEL)};
    static const void *const last[] = {JJGZ_OTHER_STEPS JJGZ_EACH_FAST_STEP(JJGZ_LABEL, 2)};
#undef JJGZ_OTHER_STEPS
#undef JJGZ_LABEL
    static_assert(std::size(FastOperators) == 17, "one JJGZ_OPERAND_PAIRS of JJGZ_EACH_FAST_STEP per fast operator");
    static_assert(fastCode(16, 2, 2) + 1 == 10 + 17 * 9, "the table follows the opcodes");
    static_assert(std::size(unchecked) == size_t(fastCode(UncheckedOperators, 0, 0)));
    static_assert(Checked == 0 && Unchecked == 1 && Last == 2, "as the labels number them");
    static const StepCode code{checked, unchecked, last, &&done};
    if (!in) {
        described<Lean> = &code;
        return false;
    }

    // The top of the stack lives in acc, the rest below sp; threadFastCode keeps the depth
    // within the buffer.
    double buf[33];
    double *sp = buf;
    double acc = 0;

#define JJGZ_NEXT()                                                                                                    \
    do {                                                                                                               \
        ++in;                                                                                                          \
        goto * in->code;                                                                                               \
    } while (0)
    goto * in->code;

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
    if constexpr (Lean)
        return false;
    acc = tax.tax(acc);
    if (!std::isfinite(acc))
        return false;
    JJGZ_NEXT();
taxBOp:
    if constexpr (Lean)
        return false;
    acc = tax.bonusTax(acc);
    if (!std::isfinite(acc))
        return false;
    JJGZ_NEXT();
jumpUnlessOne : {
    const bool taken = acc == 1;
    acc = *--sp;
    if (!taken)
        in += in->a.i - 1;
    JJGZ_NEXT();
}
jump:
    in += in->a.i - 1;
    JJGZ_NEXT();

#define JJGZ_FAST_STEP(INDEX, A, B, END)                                                                               \
    binary_##INDEX##_##A##_##B##_##END                                                                                 \
        : if (!fastStep<INDEX, A, B, END == Checked, Lean>(*in, vars, sp, acc)) return false;                          \
    if constexpr (END == Last)                                                                                         \
        return finish(acc, result);                                                                                    \
    JJGZ_NEXT();
    JJGZ_EACH_FAST_STEP(JJGZ_FAST_STEP, 0)
    JJGZ_EACH_UNCHECKED_STEP(JJGZ_FAST_STEP)
    JJGZ_EACH_FAST_STEP(JJGZ_FAST_STEP, 2)
#undef JJGZ_FAST_STEP
#undef JJGZ_EACH_FAST_STEP
#undef JJGZ_EACH_UNCHECKED_STEP
#undef JJGZ_OPERAND_PAIRS
#undef JJGZ_NEXT
done:
    return finish(acc, result);
}

} // namespace

void threadFastCode(Program &p)
{
    p.threaded.clear();
    p.runner = nullptr;
    if (p.fast.empty() || p.depth >= 33)
        return;
    static const StepCode *const full = [] {
        runSteps<false>(nullptr, nullptr, nullptr, TaxTables::delivered());
        return described<false>;
    }();
    static const StepCode *const lean = [] {
        runSteps<true>(nullptr, nullptr, nullptr, TaxTables::delivered());
        return described<true>;
    }();
    const bool isLean = std::none_of(p.fast.begin(), p.fast.end(), callsOut);
    const StepCode *const code = isLean ? lean : full;
    p.runner = isLean ? &runSteps<true> : &runSteps<false>;
    const std::vector<bool> needed = checksNeeded(p.fast);
    const size_t n = p.fast.size();
    // A jump may land just past the last step: code with jumps ends in a step of its own.
    const bool endsInLast =
        p.fast.back().op >= FastBinary && std::none_of(p.fast.begin(), p.fast.end(), [](const Instr &in) {
            return in.op == FastJumpUnlessOne || in.op == FastJump;
        });
    p.threaded.reserve(n + 1);
    for (size_t k = 0; k < n; ++k) {
        const Instr &in = p.fast[k];
        const bool unchecked = !needed[k] && in.op >= FastBinary && in.op < fastCode(UncheckedOperators, 0, 0);
        const void *const *table = endsInLast && k == n - 1 ? code->last : unchecked ? code->unchecked : code->checked;
        p.threaded.push_back({table[in.op], in.a, in.b});
    }
    if (!endsInLast)
        p.threaded.push_back({code->done, {}, {}});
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

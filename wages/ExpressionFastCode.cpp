#include "wages/ExpressionFastCode.h"

#include <algorithm>
#include <iterator>

namespace formula {

namespace {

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

double constantAsDouble(Kind kind, const Payload &p)
{
    return kind == Kind::Float ? p.f : double(p.i);
}

} // namespace

// With every variable a floating-point number (the wage sheet's case), most formulas only
// ever do double arithmetic on their operands, with the same results as the general rules.
// Such a text gets a second code in which every operand is a double; the kinds are worked
// out here once. Most integer operations (DIV, MOD, shifts, + - * of two integers), strings
// and dates leave the text to the general code.
void buildFastCode(Program &p)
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
    const std::vector<Instr> &code = p.code;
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
    p.fast = std::move(fast);
    p.fastKind = result.kind;
}

} // namespace formula

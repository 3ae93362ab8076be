#pragma once

// The compiled form of a formula and the operators on its values, shared by the compiler
// (which does the operations on constants once) and the runner.

#include "store/TaxTable.h"
#include "wages/EvalError.h"
#include "wages/Expression.h"
#include "wages/Value.h"

#include <QStringList>
#include <forward_list>
#include <vector>

namespace formula {

using Kind = Value::Kind;

enum Op : quint8 {
    PushConst,
    PushString,
    PushVar,
    Neg,
    Not,
    Compl,
    Or,
    Xor,
    And,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Shl,
    Shr,
    Add,
    Sub,
    Mul,
    IntDiv,
    Mod,
    Div,
    Pow,
    // Functions: MIN and MAX of two, ROUND(x, n) take two operands, the others one. One-argument
    // MIN and MAX only check that their operand is a number.
    Min,
    Max,
    Round,
    Abs,
    Min1,
    Max1,
    Tax,
    TaxB,
    // IIF(c, a, b) runs as: c JumpUnlessOne a Jump b. The jumps carry their distance in a.i,
    // counted from the jump itself, so that moving code about (operand folding) keeps them right.
    JumpUnlessOne,
    Jump
};

// Where a binary operator finds an operand. "f3*0.05+JJe" runs as two steps instead of five.
enum Operand : quint8 { FromStack, FromVariable, FromConstant };

// Opcodes of the fast code (every operand a double): one per operator and operand sources, so
// that a step is a single jump to code written for exactly that case.
enum FastOp : quint8 {
    FastPushConst,
    FastPushVar,
    FastNeg,
    FastNot,
    FastAbs,
    FastKeep, // MIN or MAX of one number: the number
    FastTax,
    FastTaxB,
    FastJumpUnlessOne,
    FastJump,
    FastBinary
};
constexpr quint8 FastOperators[] = {Add, Sub, Mul, Div, Pow, Eq, Ne, Lt, Le, Gt, Ge, And, Or, Xor, Min, Max, Round};
constexpr int fastCode(int index, int fromA, int fromB)
{
    return FastBinary + index * 9 + fromA * 3 + fromB;
}

// One step of the postfix code. A binary operator takes each operand from the stack, a
// variable (index in a) or a constant it carries; push instructions use a.
union Payload {
    qint64 i; // integer constant, string or variable index
    double f;
};
struct Instr {
    quint8 op;
    quint8 fromA, fromB;
    Kind kindA, kindB; // of constants
    qint32 pos;        // 1-based, for messages
    Payload a, b;
};

// A step of the fast code as it runs: the address of the code that does it (direct threading,
// one jump per step, no table to look in) and its operands.
struct FastStep {
    const void *code;
    Payload a, b;
};

// A compiled formula text.
struct Program {
    std::vector<Instr> code;
    QStringList names;                // distinct variables, in order of first appearance
    std::vector<int> namePositions;   // of their first appearance
    std::vector<VariableKind> kinds;  // per name
    QStringList items;                // per name: the item a YTD sums, the name itself, or empty
    std::vector<int> plainConditions; // where an IIF's first argument is no comparison
    bool usesTax = false;             // TAX or TAXB
    std::vector<QString> strings;     // string constants
    int depth = 0;                    // of the evaluation stack
    // The same code with every operand a double, when the text allows it (Null: no).
    std::vector<Instr> fast;
    Kind fastKind = Kind::Null;
    // The fast code ready to run and what runs it (see threadFastCode); empty and null when the
    // fast code cannot run.
    std::vector<FastStep> threaded;
    FastRunner runner = nullptr;
};

QString opText(quint8 op);
// Binding level of a binary operator; higher binds tighter.
int level(quint8 op);

// A value on the evaluation stack: no ownership, so pushing and popping never allocates.
// Null, Integer and Boolean keep their number in i (null 0, TRUE 1), a date its Julian day.
struct Slot {
    Kind kind;
    union {
        qint64 i;
        double f;
        const QString *s;
    };
};

// Strings made during one evaluation (by "+"); their addresses stay put.
using StringPool = std::forward_list<QString>;

inline bool isNumeric(Kind k)
{
    return k != Kind::String && k != Kind::Date;
}
inline bool isIntegral(Kind k)
{
    return k == Kind::Integer || k == Kind::Boolean || k == Kind::Null;
}

template <typename T> inline bool compare(quint8 op, T x, T y)
{
    switch (op) {
    case Eq:
        return x == y;
    case Ne:
        return x != y;
    case Lt:
        return x < y;
    case Le:
        return x <= y;
    case Gt:
        return x > y;
    default:
        return x >= y;
    }
}

// a := op a, and a := a op b; both throw EvalError at pos. TAX and TAXB go through taxOp.
void unaryOp(quint8 op, Slot &a, int pos);
void binaryOp(quint8 op, Slot &a, const Slot &b, int pos, StringPool &pool);
// a := TAX(a) or TAXB(a) by the tables given.
void taxOp(quint8 op, Slot &a, int pos, const TaxTables &tables);

// An IIF's condition holds as a formula's condition does: its value is 1 (1, 1.0 or TRUE).
inline bool holds(const Slot &s)
{
    return s.kind == Kind::Float ? s.f == 1.0 : (s.kind == Kind::Integer || s.kind == Kind::Boolean) && s.i == 1;
}

// ROUND's decimals: a whole number from -6 to 6.
constexpr int MaxRoundDecimals = 6;

Value valueOf(const Slot &s);

} // namespace formula

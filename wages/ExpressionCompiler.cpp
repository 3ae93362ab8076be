/*
 * Turns a formula text into a Program of postfix code by recursive descent: expression() climbs
 * the binary operator levels, prefixed() takes NOT, ~ and unary minus, and operand() takes
 * constants, strings, names, parameters, parentheses and function calls. While parsing, the Parser
 * fills the Program's code, string pool, variable table (names, kinds, first positions, items),
 * the positions of plain IIF conditions and the tax flag, and keeps a count of stack values to
 * size the evaluation stack. Operations on constants are worked out as they are emitted, and an
 * operand that is a lone variable or constant is folded into its operator's instruction. Only
 * after the whole text has parsed does run() store the stack depth and call buildFastCode, which
 * needs the finished code; a syntax error throws out of compile() through fail().
 */
#include "wages/ExpressionCompiler.h"

#include "wages/ExpressionFastCode.h"
#include "wages/ExpressionLexer.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace formula {

namespace {

// Prefix NOT and ~ read their operand at this level, so it takes in only prefix minus and ^: NOT
// f1 * f2 is (NOT f1) * f2.
const int PrefixLogicLevel = 14; // NOT, ~
// Prefix minus reads its operand at this level, so ^ binds tighter: -2^2 parses 2^2 first and
// gives -4.
const int PrefixMinusLevel = 15;
// Deep enough for any formula a person writes, shallow enough for the parser's stack.
const int MaxNesting = 100;

// The functions by their number in Parser::Function (0 is none).
const char *const kFunctionNames[] = {"", "MIN", "MAX", "ABS", "ROUND", "IIF", "YTD", "YTDN", "TAX", "TAXB"};

// Reads the text once, left to right, one token ahead, and writes the postfix code.
class Parser : private Lexer {
public:
    Parser(const QString &text, Program &p) : Lexer(text), m_p(p) {}

    void run()
    {
        // The first token is read before anything else; a text of only blanks and comments is
        // already at End and fails at position 1.
        next();
        if (m_tok == Tok::End)
            fail(1, QStringLiteral("表达式为空"));
        // Tokens left over after the whole expression mean an extra ")", a comma outside any call,
        // or two operands with no operator between them, as in "f1 f2".
        expression(1);
        if (m_tok == Tok::RParen)
            fail(m_pos, QStringLiteral("多余的“)”"));
        if (m_tok == Tok::Comma)
            failComma();
        if (m_tok != Tok::End)
            fail(m_pos, QStringLiteral("缺少运算符"));
        // The deepest stack reached sizes the evaluation stack and must be set before the fast
        // code is built.
        m_p.depth = m_maxDepth;
        buildFastCode(m_p);
    }

private:
    Program &m_p;

    // m_nesting is the current recursion count, m_stack the number of values the code so far
    // leaves on the evaluation stack, m_maxDepth the most it ever left.
    int m_nesting = 0;
    int m_stack = 0;
    int m_maxDepth = 0;
    // The expression just read is a comparison (or NOT, or AND / OR / XOR of comparisons, or a
    // boolean constant): its value is 1 or 0. For IIF's first argument.
    bool m_comparison = false;

    [[noreturn]] void failComma() { fail(m_pos, QStringLiteral("“,”只能用来分隔函数的参数")); }

    // Binary operators of level minLevel and tighter, grouping from the left.
    void expression(int minLevel)
    {
        // Where the left operand's code starts, so that emitBinary can tell the two operands' code
        // apart.
        const size_t lhs = m_p.code.size();
        prefixed();
        // Kept here because parsing the right operand overwrites m_comparison.
        bool comparison = m_comparison;
        while (m_tok == Tok::Op && level(m_op) >= minLevel) {
            const quint8 op = m_op;
            const int pos = m_pos;
            next();
            const size_t rhs = m_p.code.size();
            // Asking for a tighter level stops the right operand at the next operator of this
            // level, so the loop takes it and a-b-c groups as (a-b)-c.
            expression(level(op) + 1);
            emitBinary(op, pos, lhs, rhs);
            // f1>0 AND f2>0 stays a comparison; f1 AND f2>0 does not, because f1 alone is no
            // comparison.
            comparison = (op >= Eq && op <= Ge) || ((op == And || op == Or || op == Xor) && comparison && m_comparison);
        }
        m_comparison = comparison;
    }

    void prefixed()
    {
        // No decrement is needed on failure: fail() throws out of the whole parse.
        if (++m_nesting > MaxNesting)
            fail(m_pos, QStringLiteral("括号或运算符嵌套太深"));
        const int pos = m_pos;
        const size_t start = m_p.code.size();
        if (m_tok == Tok::Not || m_tok == Tok::Tilde) {
            const quint8 op = m_tok == Tok::Not ? Not : Compl;
            next();
            expression(PrefixLogicLevel);
            emitUnary(op, pos, start);
            m_comparison = op == Not;
        } else if (m_tok == Tok::Op && m_op == Sub) {
            next();
            expression(PrefixMinusLevel);
            emitUnary(Neg, pos, start);
            m_comparison = false;
        } else {
            operand();
        }
        --m_nesting;
    }

    void operand()
    {
        switch (m_tok) {
        case Tok::Const: {
            // A float constant keeps its payload in a.f and every other kind keeps it in a.i;
            // slotOf and the fast code read it back by kind.
            Instr in = instr(PushConst, m_pos);
            in.kindA = m_kind;
            if (m_kind == Kind::Float)
                in.a.f = m_float;
            else
                in.a.i = m_int;
            push(in);
            // TRUE and FALSE count as comparisons, so IIF(TRUE, a, b) is not reported as a plain
            // condition.
            m_comparison = m_kind == Kind::Boolean;
            next();
            return;
        }
        case Tok::String:
            // Each string literal is added to the pool, and the instruction holds its index; the
            // same text written twice gets two entries.
            m_p.strings.push_back(m_string);
            push(instr(PushString, m_pos, qint64(m_p.strings.size() - 1)));
            m_comparison = false;
            next();
            return;
        case Tok::Name: {
            const QStringView name = m_name;
            const int pos = m_pos;
            next();
            // The next token is read before deciding, because only a following "(" makes a name a
            // call.
            const Function f = functionNamed(name);
            if (m_tok == Tok::LParen) {
                if (f == Function::None)
                    fail(pos, QStringLiteral("没有函数“%1”（可用的函数：MIN MAX ABS ROUND IIF YTD YTDN TAX TAXB）")
                                  .arg(name));
                call(f, pos);
            } else if (f == Function::Ytdn) {
                // YTDN without parentheses is a variable of its own, under the name "YTDN".
                push(instr(PushVar, pos, variableIndex(VariableKind::YearCount, QStringView(), pos)));
            } else if (f != Function::None) {
                fail(pos, QStringLiteral("函数%1后缺少“(”").arg(functionName(f)));
            } else {
                push(instr(PushVar, pos, variableIndex(VariableKind::Name, name, pos)));
            }
            // m_comparison still holds whatever was parsed last; only an IIF, which sets it from
            // both its branches, keeps it.
            m_comparison = m_comparison && f == Function::Iif;
            return;
        }
        case Tok::Param:
            push(instr(PushVar, m_pos, variableIndex(VariableKind::Parameter, m_name, m_pos)));
            m_comparison = false;
            next();
            return;
        case Tok::LParen:
            next();
            expression(1);
            if (m_tok == Tok::Comma)
                failComma();
            if (m_tok != Tok::RParen)
                fail(m_pos,
                     m_tok == Tok::End ? QStringLiteral("缺少“)”") : QStringLiteral("缺少运算符或“)”"));
            next();
            return;
        // An operator where an operand belongs, such as "*2" or "+f1".
        case Tok::Op:
            fail(m_pos, QStringLiteral("“%1”前缺少操作数").arg(opText(m_op)));
        default:
            fail(m_pos, QStringLiteral("缺少操作数"));
        }
    }

    enum class Function { None, Min, Max, Abs, Round, Iif, Ytd, Ytdn, Tax, TaxB };

    static Function functionNamed(QStringView name)
    {
        // Every function name has three to five characters, so any other length is skipped without
        // comparing.
        if (name.size() < 3 || name.size() > 5)
            return Function::None;
        // Starts at 1 to skip the empty entry that stands for None; the table's order must match
        // the enum Function.
        for (int f = 1; f < int(std::size(kFunctionNames)); ++f)
            if (isWord(name, kFunctionNames[f]))
                return Function(f);
        return Function::None;
    }

    static QString functionName(Function f) { return QString::fromLatin1(kFunctionNames[int(f)]); }

    [[noreturn]] static void failArguments(Function f, int pos)
    {
        const QString name = functionName(f);
        switch (f) {
        case Function::Min:
        case Function::Max:
            fail(pos, QStringLiteral("%1至少需要1个参数").arg(name));
        case Function::Round:
            fail(pos, QStringLiteral("ROUND需要2个参数：ROUND(数值, 小数位数)"));
        case Function::Iif:
            fail(pos, QStringLiteral("IIF需要3个参数：IIF(条件, 条件成立时的值, 不成立时的值)"));
        default:
            fail(pos, QStringLiteral("%1需要1个参数").arg(name));
        }
    }

    // After a function's name: "(" arguments ")". A wrong number of arguments fails at the name.
    void call(Function f, int pos)
    {
        next(); // the "("
        if (f == Function::Ytdn)
            fail(pos, QStringLiteral("YTDN不带参数，直接写YTDN"));
        // YTD reads its own argument and ")", so it returns before the check for an empty list.
        if (f == Function::Ytd)
            return yearToDate(pos);
        if (m_tok == Tok::RParen)
            failArguments(f, pos);
        if (f == Function::Iif)
            return iif(pos);
        // MIN and MAX take any number of arguments, ROUND at most two, ABS, TAX and TAXB one.
        const int most = f == Function::Min || f == Function::Max ? INT_MAX : f == Function::Round ? 2 : 1;
        const size_t first = m_p.code.size();
        int count = 0;
        for (;;) {
            const size_t start = m_p.code.size();
            expression(1);
            // The count is checked after the surplus argument has been parsed, but the failure is
            // still reported at the function's name.
            if (++count > most)
                failArguments(f, pos);
            // Each later argument is combined with the result so far: MIN(a, b, c) becomes
            // Min(Min(a, b), c), and ROUND's second argument becomes Round's right operand.
            if (count > 1)
                emitBinary(f == Function::Min ? Min : f == Function::Max ? Max : Round, pos, first, start);
            if (m_tok == Tok::Comma) {
                next();
                continue;
            }
            endOfArguments();
            break;
        }
        if (f == Function::Round && count < 2)
            failArguments(f, pos);
        switch (f) {
        case Function::Abs:
            emitUnary(Abs, pos, first);
            break;
        case Function::Min:
        case Function::Max:
            // One argument leaves no binary operation, so Min1 or Max1 stands in; emitUnary works
            // it out at once when the argument is a constant.
            if (count == 1)
                emitUnary(f == Function::Min ? Min1 : Max1, pos, first);
            break;
        case Function::Tax:
        case Function::TaxB:
            // Never worked out here: the tables are those of the evaluation.
            m_p.code.push_back(instr(f == Function::Tax ? Tax : TaxB, pos));
            m_p.usesTax = true;
            break;
        default:
            break;
        }
    }

    // The ")" that ends an argument list: read past it.
    void endOfArguments()
    {
        if (m_tok != Tok::RParen)
            fail(m_pos, m_tok == Tok::End ? QStringLiteral("缺少“)”") : QStringLiteral("缺少运算符、“,”或“)”"));
        next();
    }

    // YTD(name): a variable of its own.
    void yearToDate(int pos)
    {
        // The argument must be a plain name: YTD(MIN), YTD(1) and YTD([x]) fail here.
        if (m_tok != Tok::Name || functionNamed(m_name) != Function::None)
            fail(m_pos, QStringLiteral("YTD的参数应为一个工资项目，如YTD(f6)"));
        const QStringView item = m_name;
        next();
        if (m_tok == Tok::Comma)
            failArguments(Function::Ytd, pos);
        if (m_tok != Tok::RParen)
            fail(m_pos, QStringLiteral("YTD的参数应为一个工资项目，如YTD(f6)"));
        next();
        // The variable is keyed "YTD(item)", with the position of the YTD name.
        push(instr(PushVar, pos, variableIndex(VariableKind::YearToDate, item, pos)));
    }

    // IIF(c, a, b) as  c JumpUnlessOne a Jump b: only the branch taken runs.
    void iif(int pos)
    {
        const auto comma = [&] {
            if (m_tok == Tok::RParen)
                failArguments(Function::Iif, pos);
            if (m_tok != Tok::Comma)
                fail(m_pos, m_tok == Tok::End ? QStringLiteral("缺少“)”") : QStringLiteral("缺少运算符、“,”或“)”"));
            next();
        };
        auto &code = m_p.code;
        const int conditionPos = m_pos;
        expression(1);
        if (!m_comparison)
            m_p.plainConditions.push_back(conditionPos);
        comma();
        const size_t unless = code.size();
        code.push_back(instr(JumpUnlessOne, pos));
        // JumpUnlessOne pops the condition, so both branches start from the same stack count.
        const int before = --m_stack;
        expression(1);
        const bool comparison = m_comparison;
        comma();
        const size_t jump = code.size();
        code.push_back(instr(Jump, pos));
        // Only one branch's value exists at run time, so the second branch is counted in the same
        // stack slot as the first.
        m_stack = before;
        expression(1);
        if (m_tok == Tok::Comma)
            failArguments(Function::Iif, pos);
        endOfArguments();
        // The jumps are relative. With JumpUnlessOne at 3, Jump at 6 and the code ending at 9, the
        // offsets are 4 (to 7, the second branch) and 3 (to 9, just past it). Relative offsets
        // stay right when emitBinary later erases a leaf in front of the whole IIF.
        code[unless].a.i = qint64(jump + 1 - unless);
        code[jump].a.i = qint64(code.size() - jump);
        // An IIF counts as a comparison only when both of its branches do.
        m_comparison = comparison && m_comparison;
    }

    qint64 variableIndex(VariableKind kind, QStringView name, int pos)
    {
        // Every kind has its own key, so a name, YTD of that name and a parameter of that name are
        // three variables; a repeated key reuses its index and keeps its first position.
        const QString key = kind == VariableKind::YearToDate  ? QStringLiteral("YTD(%1)").arg(name)
                            : kind == VariableKind::YearCount ? QStringLiteral("YTDN")
                            : kind == VariableKind::Parameter ? QStringLiteral("[%1]").arg(name)
                                                              : name.toString();
        for (qsizetype k = 0; k < m_p.names.size(); ++k)
            if (m_p.names[k] == key)
                return k;
        m_p.names.append(key);
        m_p.namePositions.push_back(pos);
        m_p.kinds.push_back(kind);
        // The item is the name as written: the YTD item, the parameter without brackets, or empty
        // for YTDN.
        m_p.items.append(name.toString());
        return m_p.names.size() - 1;
    }

    static Instr instr(quint8 op, int pos, qint64 a = 0)
    {
        // Both operands come from the stack unless emitBinary moves a leaf into the instruction.
        Instr in{op, FromStack, FromStack, Kind::Null, Kind::Null, pos, {}, {}};
        in.a.i = a;
        return in;
    }

    void push(const Instr &in)
    {
        m_p.code.push_back(in);
        // Only leaves push; emitBinary takes one value off, and unary operators leave the count as
        // it is.
        m_maxDepth = std::max(m_maxDepth, ++m_stack);
    }

    static bool isConst(const Instr &in) { return in.op == PushConst; }
    static bool isLeaf(const Instr &in) { return in.op == PushConst || in.op == PushVar; }

    static Slot slotOf(const Instr &in)
    {
        Slot s;
        s.kind = in.kindA;
        std::memcpy(&s.i, &in.a, sizeof s.i);
        return s;
    }

    static void setConstant(Instr &in, const Slot &s)
    {
        in.op = PushConst;
        in.kindA = s.kind;
        std::memcpy(&in.a, &s.i, sizeof in.a);
    }

    // Operations on constants are done once here. One that fails stays in the code, so the
    // text still fails when it is evaluated, with the same message.
    void emitUnary(quint8 op, int pos, size_t start)
    {
        auto &code = m_p.code;
        // Worked out only when the operand's whole code is a single constant.
        if (code.size() - start == 1 && isConst(code.back())) {
            Slot a = slotOf(code.back());
            try {
                unaryOp(op, a, pos);
                setConstant(code.back(), a);
                return;
            } catch (const EvalError &) {
            }
        }
        code.push_back(instr(op, pos));
    }

    // The operands' code starts at lhs and rhs. An operand that is a lone variable or
    // constant moves into the operator itself.
    void emitBinary(quint8 op, int pos, size_t lhs, size_t rhs)
    {
        auto &code = m_p.code;
        // Two operand values become one result.
        --m_stack;
        // An operand is a leaf when its code is exactly one PushVar or PushConst instruction.
        const bool lhsLeaf = rhs - lhs == 1 && isLeaf(code[lhs]);
        const bool rhsLeaf = code.size() - rhs == 1 && isLeaf(code[rhs]);
        if (lhsLeaf && rhsLeaf && isConst(code[lhs]) && isConst(code[rhs])) {
            Slot a = slotOf(code[lhs]);
            const Slot b = slotOf(code[rhs]);
            StringPool unused;
            try {
                binaryOp(op, a, b, pos, unused);
                // The result replaces the left constant, and the right constant's instruction is
                // removed.
                setConstant(code[lhs], a);
                code.pop_back();
                return;
            } catch (const EvalError &) {
            }
        }
        Instr in = instr(op, pos);
        // For f1*2, the code [PushVar f1, PushConst 2] becomes a single Mul with A taken from the
        // variable and B from the constant.
        if (rhsLeaf) {
            const Instr &leaf = code.back();
            in.fromB = leaf.op == PushVar ? FromVariable : FromConstant;
            in.kindB = leaf.kindA;
            in.b = leaf.a;
            code.pop_back();
        }
        if (lhsLeaf) {
            const Instr &leaf = code[lhs];
            in.fromA = leaf.op == PushVar ? FromVariable : FromConstant;
            in.kindA = leaf.kindA;
            in.a = leaf.a;
            code.erase(code.begin() + qsizetype(lhs));
        }
        // Only operands that were not folded in stay on the stack, and the operator follows them.
        code.push_back(in);
    }
};

} // namespace

Program compile(const QString &text)
{
    Program p;
    Parser(text, p).run();
    return p;
}

} // namespace formula

// The empty entry for None is skipped, leaving the function names in table order.
QStringList FormulaFunctionNames()
{
    QStringList names;
    for (const char *name : formula::kFunctionNames)
        if (*name)
            names << QString::fromLatin1(name);
    return names;
}

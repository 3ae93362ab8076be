// Times the formula evaluator against the same arithmetic formulas written by hand in C++ and
// compiled into this program (the floor), and against muparser; and a month's wage calculation
// of 5,000 workers x 40 items x 2 texts. Build it in Release.

#include "bench/support/Measure.h"
#include "wages/Expression.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <muParser.h>
#include <vector>

namespace {

// CPU time of this thread: time spent waiting for a busy machine does not count.
double threadNanoseconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and nanoseconds are joined into one count of nanoseconds, so two readings can simply
    // be subtracted.
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Best of several runs, in CPU nanoseconds per operation. The contestants take turns, so a busy
// moment of the (shared) machine does not favour one of them.
std::vector<double> timePerOp(long ops, const std::vector<std::function<void()>> &bodies)
{
    // Each contestant's best starts at 1e300, so the first round's time always replaces it.
    std::vector<double> best(bodies.size(), 1e300);
    // Nine rounds, each running every body once in list order; the best of the nine is kept. For
    // example, 200,000 operations taking 40 ms of processor time give 200 ns per operation.
    for (int round = 0; round < 9; ++round)
        for (size_t k = 0; k < bodies.size(); ++k) {
            const double t0 = threadNanoseconds();
            bodies[k]();
            // Taking the minimum drops rounds slowed by interruptions; dividing by ops turns a
            // whole body's time into the cost of one operation.
            best[k] = std::min(best[k], (threadNanoseconds() - t0) / double(ops));
        }
    return best;
}

// Formulas both languages read the same way.
const char *const Formulas[] = {
    "f3*0.05+JJe",
    "(f1+f2)*1.5-f4/2",
    "f1*f2+f3*f4-f5/f6+f7",
    "((f1+f2)*(f3-f4))/(f5+1)",
    "JJe*0.1",
    "f10+f11+f12+f13+f14-f15-f16",
    "(f1+f2+f3)*0.08+JSl/100",
};
// The timing loops pick formula n % FormulaCount, so every formula gets a near-equal share of the
// operations.
const int FormulaCount = int(std::size(Formulas));

// The order here must match the Place enum: index k of VarNames is the Place of the same name,
// e.g. "f10" at 7 is F10, and vals, row and the hand-written code all rely on that.
const char *const VarNames[] = {"f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f10",
                                "f11", "f12", "f13", "f14", "f15", "f16", "JJe", "JSl"};
const int VarCount = int(std::size(VarNames));

// Places in a worker's row, in the order of VarNames.
enum Place { F1, F2, F3, F4, F5, F6, F7, F10, F11, F12, F13, F14, F15, F16, JJe, JSl };

// The formulas above as a programmer would write them into the program: the floor of what
// evaluating them can cost. Each reads the worker's row as the evaluator's bound code does.
using HandWritten = double (*)(const double *row);
// Each entry must compute the formula at the same position in Formulas; the static_assert below
// checks only that the counts agree.
const HandWritten ByHand[] = {
    [](const double *r) { return r[F3] * 0.05 + r[JJe]; },
    [](const double *r) { return (r[F1] + r[F2]) * 1.5 - r[F4] / 2; },
    [](const double *r) { return r[F1] * r[F2] + r[F3] * r[F4] - r[F5] / r[F6] + r[F7]; },
    [](const double *r) { return ((r[F1] + r[F2]) * (r[F3] - r[F4])) / (r[F5] + 1); },
    [](const double *r) { return r[JJe] * 0.1; },
    [](const double *r) { return r[F10] + r[F11] + r[F12] + r[F13] + r[F14] - r[F15] - r[F16]; },
    [](const double *r) { return (r[F1] + r[F2] + r[F3]) * 0.08 + r[JSl] / 100; },
};
static_assert(std::size(ByHand) == std::size(Formulas));

// Each body stores its sum here so that the compiler cannot drop the loop as unused work.
volatile double sink;

} // namespace

int main()
{
    // Variable values, changed between evaluations as a new worker's row would.
    std::vector<double> vals(VarCount);
    // Worker w's value of variable k. For w = 0 and k = 5 (f6) this gives 65 + 1.25 + 1 = 67.25.
    // Every value is at least 1, so the divisors f6 and f5+1 are never zero.
    auto setWorker = [&vals](long w) {
        for (int k = 0; k < VarCount; ++k)
            vals[k] = double((w * 7 + k * 13) % 1000) + 0.25 * k + 1;
    };
    setWorker(0);

    // Maps each variable name to its place in vals; both the lookup and the bound code use these
    // places.
    QHash<QString, int> index;
    for (int k = 0; k < VarCount; ++k)
        index.insert(QString::fromLatin1(VarNames[k]), k);
    // The lookup captures vals by reference, so it sees later calls to setWorker and writes to
    // vals[0]. A name that is not in the table gives nullopt.
    const VariableLookup lookup = [&](const QString &name) -> std::optional<Value> {
        const auto it = index.constFind(name);
        if (it == index.cend())
            return std::nullopt;
        return Value(vals[*it]);
    };

    // muparser keeps the addresses of vals' elements, so vals must keep its size and never
    // reallocate after this.
    mu::Parser mp;
    for (int k = 0; k < VarCount; ++k)
        mp.DefineVar(VarNames[k], &vals[k]);

    QStringList texts;
    for (const char *f : Formulas)
        texts << QString::fromLatin1(f);

    // Same values from all three, or the comparison means nothing.
    for (int i = 0; i < FormulaCount; ++i) {
        // Worker 0's values are fed to all three; any result farther than 1e-9 relative (scaled by
        // at least 1) from ours stops the program with exit code 1.
        mp.SetExpr(Formulas[i]);
        const double theirs = mp.Eval();
        const double ours = Evaluate(texts[i], lookup).number();
        const double byHand = ByHand[i](vals.data());
        for (const double other : {theirs, byHand})
            if (std::fabs(other - ours) > 1e-9 * std::max(1.0, std::fabs(other))) {
                std::fprintf(stderr, "results differ for %s: %g vs %g\n", Formulas[i], ours, other);
                return 1;
            }
    }

    // Each operation parses the text anew and evaluates it once; muparser is made to do the same
    // by setting its expression each time.
    const long compileOps = 200000;
    auto oursCompileBody = [&] {
        double sum = 0;
        for (long n = 0; n < compileOps; ++n)
            sum += Expression(texts[n % FormulaCount]).evaluate(lookup).number();
        sink = sum;
    };
    auto muCompileBody = [&] {
        double sum = 0;
        for (long n = 0; n < compileOps; ++n) {
            // A new expression makes muparser parse again on the next Eval.
            mp.SetExpr(Formulas[n % FormulaCount]);
            sum += mp.Eval();
        }
        sink = sum;
    };
    const std::vector<double> compileTimes = timePerOp(compileOps, {oursCompileBody, muCompileBody});
    const double oursCompile = compileTimes[0], muCompile = compileTimes[1];

    const long evalOps = 2000000;
    // For each formula, the place of each of its names in the order variables() lists them; the
    // evaluate-only bodies fill arguments in that order.
    std::vector<Expression> compiled;
    std::vector<std::vector<int>> varIndex; // variable index of each name of each formula
    for (const QString &t : texts) {
        compiled.emplace_back(t);
        std::vector<int> s;
        for (const QString &name : compiled.back().variables())
            s.push_back(index.value(name));
        varIndex.push_back(std::move(s));
    }
    // One parser per formula, so each keeps its own compiled form between evaluations instead of
    // parsing again.
    std::vector<mu::Parser> parsers(FormulaCount);
    for (int i = 0; i < FormulaCount; ++i) {
        for (int k = 0; k < VarCount; ++k)
            parsers[i].DefineVar(VarNames[k], &vals[k]);
        parsers[i].SetExpr(Formulas[i]);
        parsers[i].Eval(); // muparser compiles on the first evaluation
    }
    // Each text bound to the places of its names in a worker's row, as the wage calculation binds.
    std::vector<BoundExpression> bound;
    // Each formula bound to the places of its names, built from the compiled texts and their place
    // lists above.
    for (size_t i = 0; i < compiled.size(); ++i)
        bound.emplace_back(compiled[i], varIndex[i]);
    // Scratch arguments sized for every variable, enough for any formula's names; only the first
    // s.size() are passed.
    std::vector<double> args(VarCount);
    // Each evaluation hands the formula's variables their values from a worker's row: ours
    // through the array of values, muparser's through the variables bound to it.
    std::vector<double> row(vals);
    // Collects the formula's values from the row into args, then evaluates over exactly that many
    // numbers.
    auto oursEvalBody = [&] {
        double sum = 0;
        for (long n = 0; n < evalOps; ++n) {
            const int i = int(n % FormulaCount);
            row[0] = double(n & 1023);
            const std::vector<int> &s = varIndex[size_t(i)];
            for (size_t k = 0; k < s.size(); ++k)
                args[k] = row[size_t(s[k])];
            sum += compiled[size_t(i)].evaluate(std::span<const double>(args.data(), s.size())).number();
        }
        sink = sum;
    };
    // The number-only path is tried first; when evaluateNumber returns false, the general
    // evaluation gives the value.
    auto oursBoundBody = [&] {
        double sum = 0;
        for (long n = 0; n < evalOps; ++n) {
            const size_t i = size_t(n % FormulaCount);
            row[0] = double(n & 1023);
            double v = 0;
            if (!bound[i].evaluateNumber(row.data(), &v))
                v = bound[i].evaluate(row.data()).number();
            sum += v;
        }
        sink = sum;
    };
    auto byHandBody = [&] {
        double sum = 0;
        for (long n = 0; n < evalOps; ++n) {
            const size_t i = size_t(n % FormulaCount);
            row[0] = double(n & 1023);
            sum += ByHand[i](row.data());
        }
        sink = sum;
    };
    // The same as oursEvalBody, but the arguments are Values rather than doubles.
    std::vector<Value> valueArgs(VarCount);
    auto oursEvalValuesBody = [&] {
        double sum = 0;
        for (long n = 0; n < evalOps; ++n) {
            const int i = int(n % FormulaCount);
            row[0] = double(n & 1023);
            const std::vector<int> &s = varIndex[size_t(i)];
            for (size_t k = 0; k < s.size(); ++k)
                valueArgs[k] = row[size_t(s[k])];
            sum += compiled[size_t(i)].evaluate(std::span<const Value>(valueArgs.data(), s.size())).number();
        }
        sink = sum;
    };
    // Writes vals[0] rather than row[0], because the lookup reads vals.
    auto oursEvalLookupBody = [&] {
        double sum = 0;
        for (long n = 0; n < evalOps; ++n) {
            vals[0] = double(n & 1023);
            sum += compiled[size_t(n % FormulaCount)].evaluate(lookup).number();
        }
        sink = sum;
    };
    // muparser reads vals through the bound addresses, so only this formula's variables are copied
    // from the row into vals, as ours copies into args.
    auto muEvalBody = [&] {
        double sum = 0;
        for (long n = 0; n < evalOps; ++n) {
            const int i = int(n % FormulaCount);
            row[0] = double(n & 1023);
            for (const int k : varIndex[size_t(i)])
                vals[size_t(k)] = row[size_t(k)];
            sum += parsers[size_t(i)].Eval();
        }
        sink = sum;
    };
    // Six contestants take turns; the times come back in the order of this list.
    const std::vector<double> evalTimes = timePerOp(
        evalOps, {oursEvalBody, muEvalBody, oursEvalValuesBody, oursEvalLookupBody, oursBoundBody, byHandBody});
    const double oursEval = evalTimes[0], muEval = evalTimes[1], oursEvalValues = evalTimes[2],
                 oursEvalLookup = evalTimes[3], oursBound = evalTimes[4], byHand = evalTimes[5];

    std::printf("formulas: %d arithmetic texts, %d variables\n", FormulaCount, VarCount);
    std::printf("compile + evaluate:  ours %7.1f ns  muparser %7.1f ns  ratio ours/muparser %.2f\n",
                oursCompile, muCompile, oursCompile / muCompile);
    std::printf("evaluate only:       ours %7.1f ns  muparser %7.1f ns  ratio ours/muparser %.2f\n", oursEval,
                muEval, oursEval / muEval);
    std::printf("evaluate only, bound to the row as the wage calculation runs:\n"
                "                     ours %7.1f ns  by hand %7.1f ns  ratio ours/by hand %.2f (muparser %.2f)\n",
                oursBound, byHand, oursBound / byHand, muEval / byHand);
    Bench::tableRow("evaluator, evaluate only (best of 9, processor time)",
                    QByteArray::number(oursBound, 'f', 1) + " ns", QByteArray::number(byHand, 'f', 1) + " ns",
                    oursBound / byHand, "<= 3x by hand");
    Bench::tableRow("  the same against muparser", QByteArray::number(oursBound, 'f', 1) + " ns",
                    QByteArray::number(muEval, 'f', 1) + " ns", oursBound / muEval, "");
    std::printf("  ours with Value variables %.1f ns (%.2f), with a lookup %.1f ns (%.2f)\n", oursEvalValues,
                oursEvalValues / muEval, oursEvalLookup, oursEvalLookup / muEval);

    // Formulas with wage parameters, bound for a month with each parameter's value as a number in
    // the code, against the same formulas with the numbers written in by hand.
    const char *const WithParameters[] = {
        "MIN(MAX(f3, [社保基数下限]), [社保基数上限]) * [养老个人比例]",
        "MAX(0, [最低工资标准] - f4)",
        "(f1+f2)*[加班比例] - f4/2",
    };
    // Keys include the brackets, because names are looked up exactly as variables() returns them.
    const QHash<QString, double> parameterValues{{QStringLiteral("[社保基数下限]"), 4462},
                                                 {QStringLiteral("[社保基数上限]"), 22311},
                                                 {QStringLiteral("[养老个人比例]"), 0.08},
                                                 {QStringLiteral("[最低工资标准]"), 2490},
                                                 {QStringLiteral("[加班比例]"), 1.5}};
    // These use the same numbers as parameterValues, written in directly.
    const HandWritten ParametersByHand[] = {
        [](const double *r) { return std::min(std::max(r[F3], 4462.0), 22311.0) * 0.08; },
        [](const double *r) { return std::max(0.0, 2490 - r[F4]); },
        [](const double *r) { return (r[F1] + r[F2]) * 1.5 - r[F4] / 2; },
    };
    const size_t parameterFormulas = std::size(WithParameters);
    std::vector<BoundExpression> withParameters;
    // For each name, a parameter gets the Constant marker with its value in constants; any other
    // name gets its row place and a constant of 0. Places and constants stay parallel.
    for (const char *text : WithParameters) {
        const Expression e(QString::fromUtf8(text));
        std::vector<int> places;
        std::vector<double> constants;
        for (const QString &name : e.variables()) {
            const bool parameter = parameterValues.contains(name);
            places.push_back(parameter ? BoundExpression::Constant : index.value(name));
            constants.push_back(parameterValues.value(name));
        }
        withParameters.emplace_back(e, places, constants);
        double v = 0;
        // The formula just added is at size() - 1, so this picks its hand-written twin.
        const double byHand = ParametersByHand[withParameters.size() - 1](row.data());
        // A formula that cannot be evaluated as a number, or that differs from the hand-written
        // result, stops the program.
        if (!withParameters.back().evaluateNumber(row.data(), &v) ||
            std::fabs(v - byHand) > 1e-9 * std::max(1.0, std::fabs(v))) {
            std::fprintf(stderr, "results differ for %s\n", text);
            return 1;
        }
    }
    auto oursParametersBody = [&] {
        double sum = 0;
        for (long n = 0; n < evalOps; ++n) {
            const size_t i = size_t(n) % parameterFormulas;
            // F3 runs over 0 to 30,690, so the first formula's clamp meets both bounds and the
            // middle. For example, n = 200 gives 6,000 (kept), and n = 1000 gives 30,000 (cut to
            // 22,311).
            row[F3] = double(n & 1023) * 30;
            double v = 0;
            if (!withParameters[i].evaluateNumber(row.data(), &v))
                v = withParameters[i].evaluate(row.data()).number();
            sum += v;
        }
        sink = sum;
    };
    auto parametersByHandBody = [&] {
        double sum = 0;
        for (long n = 0; n < evalOps; ++n) {
            const size_t i = size_t(n) % parameterFormulas;
            row[F3] = double(n & 1023) * 30;
            sum += ParametersByHand[i](row.data());
        }
        sink = sum;
    };
    const std::vector<double> parameterTimes = timePerOp(evalOps, {oursParametersBody, parametersByHandBody});
    std::printf("evaluate only, wage parameters bound as numbers:\n"
                "                     ours %7.1f ns  by hand %7.1f ns  ratio ours/by hand %.2f\n",
                parameterTimes[0], parameterTimes[1], parameterTimes[0] / parameterTimes[1]);
    Bench::tableRow("  the same with wage parameters", QByteArray::number(parameterTimes[0], 'f', 1) + " ns",
                    QByteArray::number(parameterTimes[1], 'f', 1) + " ns", parameterTimes[0] / parameterTimes[1],
                    "<= 3x by hand");

    // A month: every worker, every item, a condition and a formula each.
    const int workers = 5000, items = 40;
    QStringList conditions, formulas;
    for (int k = 0; k < items; ++k) {
        // Item k reads f(k%7+1) and f(k%5+10). For example, k = 0 gives "f1*1.05+JJe*0.01-f10/2"
        // and k = 6 gives f7 and f11.
        formulas << QStringLiteral("f%1*1.05+JJe*0.01-f%2/2").arg(k % 7 + 1).arg(k % 5 + 10);
        // Odd items have a two-part condition; even items test only JJe.
        conditions << (k % 2 ? QStringLiteral("JSl>=100 AND f%1>0").arg(k % 7 + 1)
                             : QStringLiteral("JJe>500"));
    }
    // 5,000 × 40 × 2 = 400,000 evaluations, printed with the results.
    const long monthOps = long(workers) * items * 2;
    // With compileEachTime, every evaluation builds its Expression from the text; otherwise each
    // text is compiled once before the workers.
    auto month = [&](bool compileEachTime) {
        std::vector<Expression> cf, cc;
        if (!compileEachTime)
            for (int k = 0; k < items; ++k) {
                cf.emplace_back(formulas[k]);
                cc.emplace_back(conditions[k]);
            }
        double sum = 0;
        for (int w = 0; w < workers; ++w) {
            setWorker(w);
            for (int k = 0; k < items; ++k) {
                // The condition and the formula are both evaluated for every item; the value
                // counts only when the condition holds.
                const bool holds =
                    (compileEachTime ? Expression(conditions[k]) : cc[size_t(k)]).evaluate(lookup).isOne();
                const double v =
                    (compileEachTime ? Expression(formulas[k]) : cf[size_t(k)]).evaluate(lookup).number();
                if (holds)
                    sum += v;
            }
        }
        sink = sum;
    };
    // With ops = 1, the times are nanoseconds per whole month; they are divided by 1e6 to print
    // milliseconds.
    const std::vector<double> monthTimes = timePerOp(1, {[&] { month(true); }, [&] { month(false); }});
    const double monthCompiling = monthTimes[0], monthCompiled = monthTimes[1];
    std::printf("month of %d workers x %d items x 2 texts (%ld evaluations):\n", workers, items, monthOps);
    std::printf("  compiling every text anew:  %.1f ms\n", monthCompiling / 1e6);
    std::printf("  compiled once per text:     %.1f ms\n", monthCompiled / 1e6);
    return 0;
}

// jjgz-cli formulas: every formula of the formula list with the findings of its check.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "store/AppError.h"
#include "wages/FormulaCheck.h"
#include "wages/Formulas.h"

// One line per formula, its fields separated by tabs:
//   xh <TAB> fname <TAB> formula <TAB> condition
// then one line per finding, indented by a tab: "<short text>：<sentence>", or "正确";
// at the end "共N个公式，M个有问题". Exit code 1 when a formula has a syntax error or an unknown
// name (it cannot work in any month), 0 otherwise.
int RunFormulas(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("formulas"), QStringLiteral("[--dir DIR]"),
                   QStringLiteral("列出计算公式及其检查结果；有语法错误或未知名称时退出码为1"));
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    TdmMain dm;
    if (!cmd.openDatabase(dm))
        return 1;
    try {
        const QList<WageItem> items = WageItems::list(dm.conZt());
        const QList<FormulaRow> formulas = Formulas::list(dm.conZt());
        int withFindings = 0;
        bool broken = false;
        for (const FormulaRow &f : formulas) {
            Cli::out(QStringLiteral("%1\t%2\t%3\t%4").arg(f.xh).arg(f.fname, f.gs, f.con));
            const QList<FormulaFinding> findings = CheckFormula(f.fname, f.gs, f.con, items);
            if (findings.isEmpty())
                Cli::out(QStringLiteral("\t正确"));
            for (const FormulaFinding &finding : findings) {
                Cli::out(QStringLiteral("\t%1：%2").arg(finding.shortText(), finding.text));
                broken = broken || finding.isError();
            }
            withFindings += findings.isEmpty() ? 0 : 1;
        }
        Cli::out(QStringLiteral("共%1个公式，%2个有问题").arg(formulas.size()).arg(withFindings));
        return broken ? 1 : 0;
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
}

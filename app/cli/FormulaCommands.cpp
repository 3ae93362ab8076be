// jjgz-cli formulas: every formula of the formula list with the findings of its check.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "store/AppError.h"
#include "store/WageParamValues.h"
#include "wages/FormulaCheck.h"
#include "wages/Formulas.h"
#include "wages/TaxRates.h"

#include <algorithm>

// One line per formula, its fields separated by tabs:
//   xh <TAB> fname <TAB> formula <TAB> condition
// then one line per finding, indented by a tab: "<short text>：<sentence>", or "正确";
// at the end "共N个公式，M个有问题" (a formula with notes only has none). Exit code 1 when a formula cannot work in any month (a syntax
// error, an unknown name, a formula that always fails), 0 otherwise.
int RunFormulas(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("formulas"), QStringLiteral("[--dir DIR]"),
                   QStringLiteral("列出计算公式及其检查结果；有公式无法计算（语法错误、未知名称、总是失败）时退出码为1"));
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::WageFormulas))
        return 1;
    try {
        const QList<WageItem> items = WageItems::list(dm.conZt());
        const QList<FormulaRow> formulas = Formulas::list(dm.conZt());
        const QStringList parameters = WageParamValues::names(dm.conZt());
        int withFindings = 0;
        bool broken = false;
        for (const FormulaRow &f : formulas) {
            Cli::out(QStringLiteral("%1\t%2\t%3\t%4").arg(f.xh).arg(f.fname, f.gs, f.con));
            const QList<FormulaFinding> findings = CheckFormula(f, items, formulas, parameters);
            if (findings.isEmpty())
                Cli::out(QStringLiteral("\t正确"));
            for (const FormulaFinding &finding : findings) {
                Cli::out(QStringLiteral("\t%1：%2").arg(finding.shortText(), finding.text));
                broken = broken || finding.isError();
            }
            // A note (what a condition does) is no problem.
            withFindings += std::any_of(findings.cbegin(), findings.cend(),
                                        [](const FormulaFinding &f) { return !f.isNote(); });
        }
        Cli::out(QStringLiteral("共%1个公式，%2个有问题").arg(formulas.size()).arg(withFindings));
        return broken ? 1 : 0;
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
}

// Both income tax tables as TAX and TAXB use them: a heading per table, then a line per band,
// tab-separated: 级数, 上限 (empty for the last band), 税率(%), 速算扣除数. Exit 0, or 1 with
// the error (a table stored that cannot be taxed with is named with its fault).
int RunTaxTable(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("taxtable"), QStringLiteral("[--dir DIR]"),
                   QStringLiteral("列出个人所得税税率表（综合所得累计预扣、全年一次性奖金）"));
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::TaxRates))
        return 1;
    try {
        Cli::out(TaxRates::text(TaxRates::load(dm.conZt())));
        return 0;
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
}

// jjgz-cli: the command-line tool. It links only the core library; each command is a thin
// shell over the core service the windows use too.

#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "store/QtTranslation.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

struct Command {
    const char *name;
    const char *summary;
    int (*run)(const QStringList &args);
};

const Command kCommands[] = {
    {"init-db", "创建新的数据库", RunInitDb},
    {"passwd", "重设操作员的密码", RunPasswd},
    {"eval", "计算公式的值", RunEval},
    {"formulas", "列出计算公式并检查", RunFormulas},
    {"calc", "计算并保存一个月的工资", RunCalc},
    {"sheet", "以CSV格式输出一个月的工资表", RunSheet},
    {"regenerate", "重新生成一个月的工资数据", RunRegenerate},
    {"backup", "把数据库备份为压缩文件", RunBackup},
    {"restore", "从备份文件恢复数据库", RunRestore},
    {"summary", "汇总计件数据（CSV）", RunSummary},
    {"wagesum", "按部门汇总一个月的工资（CSV）", RunWageSummary},
    {"carry", "把一个月的工资数据结转到另一个月", RunCarry},
};

QString overview()
{
    QString text = QStringLiteral("用法：jjgz-cli <命令> [选项]\n\n命令：\n");
    for (const Command &c : kCommands)
        text +=
            QStringLiteral("  %1%2\n").arg(QString::fromLatin1(c.name).leftJustified(14), QString::fromUtf8(c.summary));
    text += QStringLiteral("\n各命令的选项：jjgz-cli <命令> --help");
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    LoadQtChinese(app);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        Cli::err(overview());
        return 2;
    }
    const QString name = args.takeFirst();
    if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
        Cli::out(overview());
        return 0;
    }
    for (const Command &c : kCommands)
        if (name == QLatin1String(c.name))
            return c.run(args);
    Cli::err(QStringLiteral("ERROR: 未知命令 %1").arg(name));
    Cli::err(overview());
    return 2;
}

// jjgz-cli: the command-line tool. It links only the core library; each command is a thin
// shell over the core service the windows use too.

#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "shell/ChartDrawing.h"
#include "store/BuildInfo.h"
#include "store/QtTranslation.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>
#include <cstring>
#include <memory>

namespace {

// There is one entry per subcommand. Both drawing flags default to false, so most entries give
// only the name, the summary and the function.
struct Command {
    const char *name;
    const char *summary;
    int (*run)(const QStringList &args);
    bool drawsPages = false;  // needs fonts, which come with the GUI application object
    bool drawsCharts = false; // Qt Charts draws on the widgets' graphics scene: their application object
};

// The order here is the order of the help listing. Names are matched exactly, both before and
// after the application object exists.
const Command kCommands[] = {
    {"init-db", "创建新的数据库", RunInitDb},
    {"demo", "创建示范数据库（说明书中的例子）", RunDemo},
    {"passwd", "重设操作员的密码", RunPasswd},
    {"migrate", "把整个数据库复制到另一个数据库（SQLite 文件或 PostgreSQL 服务器）", RunMigrate},
    {"server-roles", "在数据库服务器上建立操作员和权限的角色（数据库所有者）", RunServerRoles},
    {"eval", "计算公式的值", RunEval},
    {"formulas", "列出计算公式并检查", RunFormulas},
    {"taxtable", "列出个人所得税税率表", RunTaxTable},
    {"params", "列出工资参数（CSV），或增加一个值（params set）", RunParams},
    {"teams", "列出班组及其成员（CSV），或增加一个班组（teams add）", RunTeams},
    {"prices", "列出一个工序的工价（CSV），或增加一个工价", RunPrices},
    {"reprice", "工价调整：按新单价或工价表重新计价计件记录", RunReprice},
    {"order", "生产单：增加（order add）、列出（order list）、查看进度（order show）", RunOrder},
    {"scan", "扫码录入：从标准输入读取员工卡和菲票的条码，保存计件记录", RunScan},
    {"tickets", "把生产单的菲票（带二维码的工序存根）写成PDF文件", RunTickets, true},
    {"cards", "把员工卡（带二维码）写成PDF文件", RunCards, true},
    {"calc", "计算并保存一个月的工资", RunCalc},
    {"sheet", "以CSV格式输出一个月的工资表", RunSheet},
    {"regenerate", "重新生成一个月的工资数据", RunRegenerate},
    {"backup", "把数据库备份为压缩文件", RunBackup},
    {"restore", "从备份文件恢复数据库", RunRestore},
    {"init", "数据初始化：清空所选种类的数据", RunInit},
    {"summary", "汇总计件数据（CSV）", RunSummary},
    {"import", "导入计件数据（.xls、.xlsx、.csv）", RunImport},
    {"statement", "把员工对账单写成PDF文件", RunStatement, true},
    {"payslips", "把一个月的工资条写成PDF文件", RunPaySlips, true},
    {"paysheet", "把一个月的工资发放表写成PDF文件", RunPaySheet, true},
    {"wagesum", "按部门汇总一个月的工资（CSV，或写成PDF文件）", RunWageSummary, true},
    {"carry", "把一个月的工资数据结转到另一个月", RunCarry},
    {"months", "列出工资月份及结账状态（CSV）", RunMonths},
    {"close", "工资月份结账", RunClose},
    {"reopen", "反结账（系统管理员，须说明原因）", RunReopen},
    {"bankfile", "生成银行代发工资文件", RunBankFile},
    {"minwage", "最低工资检查（CSV）", RunMinimumWage},
    {"workers", "检查员工的身份证号和银行帐号", RunWorkers},
    {"taxfile", "生成个税申报文件（扣缴端导入模板）", RunTaxFile},
    {"taxpersons", "生成人员信息采集文件（扣缴端导入模板）", RunTaxPersons},
    {"taxyear", "年度收入纳税明细（CSV或PDF）", RunTaxYear, true},
    {"audit", "输出操作日志（CSV），或检查它是否被改动", RunAudit},
    {"chart", "把生产看板的图表写成PNG图片（可另出CSV）", RunChart, true, true},
};

// Each name is padded to 14 columns, and a longer name would not be cut, only push its summary
// further right.
QString overview()
{
    QString text = QStringLiteral("用法：jjgz-cli <命令> [选项]\n\n命令：\n");
    for (const Command &c : kCommands)
        text +=
            QStringLiteral("  %1%2\n").arg(QString::fromLatin1(c.name).leftJustified(14), QString::fromUtf8(c.summary));
    text += QStringLiteral("\n应用程序文件夹（数据库 data/zt000.mdb 所在）：--dir 指定的文件夹；未指定时为环境变量"
                           " JJGZ_HOME 指定的文件夹，再次为 jjgz-cli 所在文件夹（能写入时，如 ./run.sh 安装的"
                           " ~/jjgz），否则为 ~/.local/share/jjgz（安装的软件包）。\n");
    text += QStringLiteral("\n各命令的选项：jjgz-cli <命令> --help\n版本：jjgz-cli --version");
    return text;
}

// Holds the handler that was in place before quietStart, so that it can be forwarded to and put
// back afterwards.
QtMessageHandler g_handler = nullptr;

// Debug, info and warning messages are dropped; critical and fatal ones go on to the earlier
// handler when there is one.
void quietStart(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if ((type == QtCriticalMsg || type == QtFatalMsg) && g_handler)
        g_handler(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    // Commands that draw pages get the GUI application object, without a screen: the tool
    // never shows a window.
    const Command *named = nullptr;
    // The command is looked up in raw argv because the kind of application object has to be
    // decided before any object exists.
    for (const Command &c : kCommands)
        if (argc > 1 && std::strcmp(argv[1], c.name) == 0)
            named = &c;
    const bool drawsPages = named && named->drawsPages;
    // The platform plugin is picked when QGuiApplication is constructed, so the variable must be
    // set before that.
    if (drawsPages)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application;
    if (drawsPages) {
        // What the platform says while it starts (no XDG_RUNTIME_DIR on a server) means nothing
        // to someone writing a PDF file; errors still come through.
        g_handler = qInstallMessageHandler(quietStart);
        // drawsCharts is consulted only when drawsPages is set; an entry with charts but not pages
        // would get a plain QCoreApplication.
        application = named->drawsCharts ? ChartDrawing::application(argc, argv)
                                         : std::make_unique<QGuiApplication>(argc, argv);
        qInstallMessageHandler(g_handler);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication &app = *application;
    LoadQtChinese(app);
    // The program name is dropped, and args[0] becomes the command name.
    QStringList args = app.arguments().mid(1);
    // Without any command, the overview is written to standard error with exit code 2; an explicit
    // -h or --help writes it to standard output with exit code 0.
    if (args.isEmpty()) {
        Cli::err(overview());
        return 2;
    }
    // Only this first word is checked for help or version, so "jjgz-cli params --help" is left to
    // the command's own parser.
    const QString name = args.takeFirst();
    if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
        Cli::out(overview());
        return 0;
    }
    if (name == QLatin1String("-v") || name == QLatin1String("--version")) {
        Cli::out(BuildInfo::versionText(QStringLiteral("jjgz-cli")).trimmed());
        return 0;
    }
    for (const Command &c : kCommands)
        if (name == QLatin1String(c.name))
            return c.run(args);
    // An unknown command is reported together with the overview on standard error, and the program
    // returns 2 as for a missing command.
    Cli::err(QStringLiteral("ERROR: 未知命令 %1").arg(name));
    Cli::err(overview());
    return 2;
}

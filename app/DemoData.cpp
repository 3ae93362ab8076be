#include "app/DemoData.h"

#include "masterdata/IdentityChecks.h"
#include "masterdata/ProcessCatalogue.h"
#include "masterdata/WorkerRoster.h"
#include "piecework/Orders.h"
#include "piecework/PieceworkRecords.h"
#include "store/AppError.h"
#include "store/EditMode.h"
#include "store/MonthVersion.h"
#include "store/MyFun.h"
#include "store/Operators.h"
#include "store/Period.h"
#include "store/PermissionId.h"
#include "store/Sql.h"
#include "store/SystemParams.h"
#include "store/Transaction.h"
#include "wages/Expression.h"
#include "wages/Formulas.h"
#include "wages/MonthCarry.h"
#include "wages/WageParams.h"
#include "wages/WageItems.h"
#include "wages/WageSheet.h"

#include <QDate>
#include <QHash>
#include <vector>

namespace {

// The rows written by hand in the in-grid editors.
const char *const kDepartments[][2] = {
    {"001", "裁剪车间"}, {"002", "缝纫车间"}, {"003", "后整车间"}, {"004", "办公室"}};
const char *const kSpecs[][2] = {{"0001", "男式衬衫"}, {"0002", "女式连衣裙"}, {"0003", "工装裤"}};
const char *const kCommonProcesses[][3] = {{"0001", "裁剪", "件"}, {"0002", "缝合", "件"}, {"0003", "锁边", "件"},
                                           {"0004", "熨烫", "件"}, {"0005", "钉扣", "粒"}, {"0006", "包装", "箱"}};

struct Process {
    const char *code;
    const char *name;
    const char *unit;
    double price;
};
// The same steps in every spec, priced by how much work the garment takes. 0201 is a
// sub-process of 02.
const Process kProcesses[] = {{"01", "裁剪", "件", 0.8},   {"02", "缝合", "件", 2.5}, {"0201", "上领", "件", 0.6},
                              {"03", "锁边", "件", 0.35}, {"04", "钉扣", "粒", 0.05}, {"05", "熨烫", "件", 0.4},
                              {"06", "包装", "箱", 2.5}};
const double kSpecFactor[] = {1.0, 1.3, 1.15};

struct Worker {
    const char *code;
    const char *name;
    const char *dept;
    const char *sex;
    int gztp;  // 0 计件, 1 按月
    int state; // 0 在职, 1 离职
    const char *xl;
    const char *processes; // what they do on an ordinary day, by process code
    int perDay;            // pieces of the first process on an ordinary day
    int joinedDay = 0;     // joined on this day of the earlier month (a part month); 0: long before
};
const Worker kWorkers[] = {
    {"0001", "李明", "001", "男", 0, 0, "高中", "01", 150},
    {"0002", "王建国", "001", "男", 0, 0, "初中", "01", 140},
    {"0003", "张秀英", "002", "女", 0, 0, "初中", "02,0201", 55},
    {"0004", "王芳", "002", "女", 0, 0, "高中", "02", 60},
    {"0005", "刘洋", "002", "男", 0, 0, "中专", "02,03", 50},
    {"0006", "陈静", "002", "女", 0, 0, "初中", "0201,03", 160},
    {"0007", "杨丽", "002", "女", 0, 0, "初中", "02", 52},
    {"0008", "赵丽娟", "003", "女", 0, 0, "初中", "05,04", 230},
    {"0009", "黄伟", "003", "男", 0, 0, "高中", "06,05", 40},
    {"0010", "徐娟", "003", "女", 0, 1, "初中", "05", 100},
    {"0011", "周敏", "004", "女", 1, 0, "大专", "", 0},
    {"0012", "孙浩", "004", "男", 1, 0, "本科", "", 0},
    {"0013", "赵新", "002", "男", 0, 0, "初中", "02", 50, 13},
};

// Wage items in the order they are added: the number n of f<n> follows.
struct Item {
    const char *name;
    const char *formula;
    const char *condition;
};
// The employee's social insurance and housing fund: a contribution base typed once a year and
// carried month to month, clamped between the limits of the month (wage parameters), times
// each rate; the housing fund to whole yuan, as many cities want it.
const Item kItems[] = {
    {"计件工资", "JJe", ""},                 // f1
    {"基本工资", "", ""},                    // f2, typed: the monthly paid
    {"岗位津贴", "", ""},                    // f3, typed: group leaders
    {"全勤奖", "100", "JSl>=2000"},          // f4
    {"应发工资", "f1+f2+f3+f4", ""},         // f5
    {"缴费基数", "", ""},                    // f6, typed once a year
    {"养老保险", "MIN(MAX(f6, [社保基数下限]), [社保基数上限]) * [养老个人比例]", ""},  // f7
    {"医疗保险", "MIN(MAX(f6, [社保基数下限]), [社保基数上限]) * [医疗个人比例]", ""},  // f8
    {"失业保险", "MIN(MAX(f6, [社保基数下限]), [社保基数上限]) * [失业个人比例]", ""},  // f9
    // f10, to whole yuan
    {"住房公积金", "ROUND(MIN(MAX(f6, [公积金基数下限]), [公积金基数上限]) * [公积金个人比例], 0)", ""},
    {"个人缴费", "f7+f8+f9+f10", ""},        // f11
    {"专项附加扣除", "", ""},                // f12, typed
    {"个人所得税", "", ""},                  // f13, formula below
    {"实发工资", "f5-f11-f13", ""},          // f14
};
// The cumulative withholding of the year (累计预扣法).
const char kTaxFormula[] = "MAX(0, TAX(YTD(f5)+f5 - 5000*YTDN - YTD(f11)-f11 - YTD(f12)-f12) - YTD(f13))";
// The first band alone, for an evaluator without the tax functions.
const char kTaxFirstBand[] = "(f5-f11-f12-5000)*0.03";
const char kTaxFirstBandCondition[] = "f5-f11-f12>5000";

struct Typed {
    const char *worker;
    int item; // n of f<n>
    double value;
};
const Typed kTyped[] = {{"0011", 2, 6800}, {"0012", 2, 9500}, {"0001", 3, 200},   {"0003", 3, 200},
                        {"0008", 3, 200},  {"0011", 12, 1000}, {"0012", 12, 2000}, {"0003", 12, 1000},
                        // 缴费基数: last year's average pay, the group leaders' and the office's above
                        // the lower limit.
                        {"0001", 6, 4200}, {"0002", 6, 4000},  {"0003", 6, 5200},  {"0004", 6, 4100},
                        {"0005", 6, 3900}, {"0006", 6, 3800},  {"0007", 6, 4000},  {"0008", 6, 4800},
                        {"0009", 6, 4300}, {"0011", 6, 6800},  {"0012", 6, 9500},  {"0013", 6, 4000}};

// The bank's card numbers: 19 digits ending in their Luhn check digit.
QString cardNumber(int n)
{
    const QString digits = QStringLiteral("622202%1").arg(880000000 + n * 7919, 12, 10, QLatin1Char('0'));
    for (int d = 0;; ++d)
        if (IdentityChecks::luhnValid(digits + QString::number(d)))
            return digits + QString::number(d);
}

// An 18-character identity number with a correct check character; the sequence number's
// parity follows the sex.
QString identityNumber(int n, const QString &sex)
{
    const QDate birth = QDate(1975, 3, 1).addDays(n * 997);
    int sequence = 100 + n * 6;
    if ((sequence % 2 == 1) != (sex == QStringLiteral("男")))
        ++sequence;
    const QString body = QStringLiteral("330102") + birth.toString(QStringLiteral("yyyyMMdd")) +
                         QStringLiteral("%1").arg(sequence, 3, 10, QLatin1Char('0'));
    return body + IdentityChecks::idCheckChar(body);
}

// Deterministic "random" numbers: the demo is the same every time it is made.
class Dice {
public:
    int roll(int n)
    {
        m_state = m_state * 1103515245u + 12345u;
        return int((m_state >> 16) % unsigned(n));
    }

private:
    unsigned m_state = 20150103u;
};

void writeCodeTables(const QSqlDatabase &db)
{
    Transaction t(db);
    SqlQuery dept(db, QStringLiteral("insert into depart(bmcode, bmname) values(:code, :name)"));
    for (const auto &d : kDepartments)
        dept.bind(QStringLiteral(":code"), QString::fromUtf8(d[0]))
            .bind(QStringLiteral(":name"), QString::fromUtf8(d[1]))
            .exec();
    SqlQuery spec(db, QStringLiteral("insert into jjgz(gzcode, gzname) values(:code, :name)"));
    for (const auto &s : kSpecs)
        spec.bind(QStringLiteral(":code"), QString::fromUtf8(s[0]))
            .bind(QStringLiteral(":name"), QString::fromUtf8(s[1]))
            .exec();
    SqlQuery common(db, QStringLiteral("insert into jjgxdef(gxcode, gxname, unit) values(:code, :name, :unit)"));
    for (const auto &c : kCommonProcesses)
        common.bind(QStringLiteral(":code"), QString::fromUtf8(c[0]))
            .bind(QStringLiteral(":name"), QString::fromUtf8(c[1]))
            .bind(QStringLiteral(":unit"), QString::fromUtf8(c[2]))
            .exec();
    t.commit();
}

void saveChecked(const QString &refusal)
{
    if (!refusal.isEmpty())
        throw AppError(refusal);
}

void writeCatalogue(const QSqlDatabase &db)
{
    for (size_t s = 0; s < std::size(kSpecs); ++s)
        for (const Process &p : kProcesses) {
            ProcessRow row{QString::fromUtf8(kSpecs[s][0]), QString::fromUtf8(p.code), QString::fromUtf8(p.name),
                           QString::fromUtf8(p.unit), RoundFixed(5, p.price * kSpecFactor[s]), std::nullopt};
            saveChecked(ProcessCatalogue::check(db, EditMode::Add, row));
            ProcessCatalogue::save(db, EditMode::Add, row);
        }
}

void writeWorkers(const QSqlDatabase &db, const QDate &hired, const QDate &earlierStart)
{
    int n = 0;
    for (const Worker &w : kWorkers) {
        ++n;
        WorkerRow row;
        row.wkcode = QString::fromUtf8(w.code);
        row.wkname = QString::fromUtf8(w.name);
        row.bmcode = QString::fromUtf8(w.dept);
        row.sex = QString::fromUtf8(w.sex);
        row.sfid = identityNumber(n, row.sex);
        row.xl = QString::fromUtf8(w.xl);
        row.addr = QStringLiteral("杭州市上城区工厂路%1号").arg(10 + n);
        row.phone = QStringLiteral("1380571%1").arg(1000 + n * 37);
        row.indate = w.joinedDay > 0 ? earlierStart.addDays(w.joinedDay - 1) : hired.addDays(-n * 41);
        row.bankacc = cardNumber(n);
        row.gztp = w.gztp;
        row.state = w.state;
        row.mm = w.state == 1 ? QStringLiteral("已离职") : QString();
        if (w.state == 1)
            row.lzdate = hired.addDays(20); // ten days before the first month of wages

        saveChecked(WorkerRoster::check(db, EditMode::Add, row));
        WorkerRoster::save(db, EditMode::Add, row);
    }
}

// Piece-work of the month's working days (Monday to Saturday) up to lastDay.
int writePiecework(const QSqlDatabase &db, const WageMonth &month, int lastDay, const QDate &earlierStart, Dice &dice)
{
    // The catalogue's prices, read once: spec code + process code -> price.
    QHash<QString, double> prices;
    for (const auto &spec : kSpecs)
        for (const ProcessRow &p : ProcessCatalogue::processesOf(db, QString::fromUtf8(spec[0])))
            prices.insert(p.gzcode + QLatin1Char('/') + p.gxcode, p.price);
    std::vector<PieceworkRow> rows;
    const QDate first(month.year, month.month, 1);
    for (int day = 1; day <= lastDay; ++day) {
        const QDate dt = first.addDays(day - 1);
        if (dt.dayOfWeek() == 7)
            continue;
        for (const Worker &w : kWorkers) {
            if (!*w.processes || w.state == 1 || (w.joinedDay > 0 && dt < earlierStart.addDays(w.joinedDay - 1)))
                continue;
            if (dice.roll(20) == 0) // a day off now and then
                continue;
            const int spec = dice.roll(int(std::size(kSpecs)));
            const QStringList codes = QString::fromLatin1(w.processes).split(QLatin1Char(','));
            for (int i = 0; i < codes.size(); ++i) {
                PieceworkRow row;
                row.dt = dt;
                row.gzcode = QString::fromUtf8(kSpecs[spec][0]);
                row.gxcode = codes.at(i);
                row.wkcode = QString::fromUtf8(w.code);
                row.price = prices.value(row.gzcode + QLatin1Char('/') + row.gxcode);
                const int base = i == 0 ? w.perDay : w.perDay / 2;
                row.sl = base - base / 5 + dice.roll(base / 5 * 2 + 1);
                rows.push_back(row);
            }
        }
    }
    PieceworkRecords::addAll(db, rows, QStringLiteral("admin"));
    // Each spec's work of the month was one production order, whose number the records carry
    // (the charts of an order's progress show it).
    for (int spec = 0; spec < int(std::size(kSpecs)); ++spec)
        SqlQuery(db, QStringLiteral("update jjdata set orderno=:o where gzcode=:g and ") + Period::condition())
            .bind(QStringLiteral(":o"), QStringLiteral("SC%1%2-%3")
                                            .arg(month.year % 100, 2, 10, QLatin1Char('0'))
                                            .arg(month.month, 2, 10, QLatin1Char('0'))
                                            .arg(spec + 1))
            .bind(QStringLiteral(":g"), QString::fromUtf8(kSpecs[spec][0]))
            .bind(QStringLiteral(":pfrom"), first.toString(QStringLiteral("yyyy-MM-dd")))
            .bind(QStringLiteral(":pto"), first.addMonths(1).toString(QStringLiteral("yyyy-MM-dd")))
            .exec();
    // The orders themselves, as 生产单 keeps them: cut to the next 500 pieces above what was cut,
    // in bundles of 50.
    for (int spec = 0; spec < int(std::size(kSpecs)); ++spec) {
        OrderRow order;
        order.orderno = QStringLiteral("SC%1%2-%3")
                            .arg(month.year % 100, 2, 10, QLatin1Char('0'))
                            .arg(month.month, 2, 10, QLatin1Char('0'))
                            .arg(spec + 1);
        order.gzcode = QString::fromUtf8(kSpecs[spec][0]);
        order.dt = first;
        order.note = QStringLiteral("裁床%1号").arg(spec + 1);
        double cut = 0;
        for (const PieceworkRow &r : rows)
            if (r.gzcode == order.gzcode && r.gxcode == QLatin1String("01") && r.dt >= first && r.dt < first.addMonths(1))
                cut += r.sl;
        QString refusal;
        order.bundles = Orders::generate((int(cut) / 500 + 1) * 500, 50, 1, QString(), QString(), &refusal);
        Orders::save(db, EditMode::Add, order);
    }
    return int(rows.size());
}

void writeItemsAndFormulas(const QSqlDatabase &db)
{
    QList<WageItem> added;
    for (const Item &i : kItems) {
        WageItem item;
        item.xmname = QString::fromUtf8(i.name);
        item.ftype = 0;
        item.fsize = QStringLiteral("0");
        saveChecked(WageItems::check(item));
        added << WageItems::add(db, item);
    }
    const auto formula = [&](const QString &fname, const QString &gs, const QString &con) {
        FormulaRow row;
        row.fname = fname;
        row.gs = gs;
        row.gsdesc = Formulas::describe(gs, added);
        row.con = con;
        row.condesc = Formulas::describe(con, added);
        saveChecked(Formulas::check(row));
        Formulas::add(db, row);
    };
    for (int n = 0; n < int(std::size(kItems)); ++n)
        if (*kItems[n].formula)
            formula(added[n].fname, QString::fromUtf8(kItems[n].formula), QString::fromUtf8(kItems[n].condition));
    // The tax: the year's cumulative withholding where the formula language has the tax
    // functions, its first band otherwise.
    if (Expression(QString::fromLatin1(kTaxFormula)).isValid())
        formula(QStringLiteral("f13"), QString::fromLatin1(kTaxFormula), QString());
    else
        formula(QStringLiteral("f13"), QString::fromLatin1(kTaxFirstBand), QString::fromLatin1(kTaxFirstBandCondition));
    // Formulas run in item order, so the tax (f13) comes before net pay (f14) reads it.
}

void typeFixedValues(WageSheet &sheet)
{
    for (const Typed &t : kTyped) {
        const int item = sheet.itemIndex(QStringLiteral("f%1").arg(t.item));
        for (int row = 0; row < sheet.rowCount(); ++row)
            if (sheet.worker(row).wkcode == QLatin1String(t.worker))
                sheet.setValue(row, item, t.value);
    }
}

} // namespace

namespace DemoData {

WageMonth defaultMonth(const QDate &today)
{
    return {today.year(), today.month()};
}

Summary fill(const QSqlDatabase &db, const WageMonth &later)
{
    Summary summary;
    summary.entered = later;
    summary.calculated = later.month == 1 ? WageMonth{later.year - 1, 12} : WageMonth{later.year, later.month - 1};
    const QDate earlierStart(summary.calculated.year, summary.calculated.month, 1);

    SystemParams::setCompanyName(db, QStringLiteral("示范服装厂"));
    writeCodeTables(db);
    writeCatalogue(db);
    writeWorkers(db, earlierStart.addDays(-30), earlierStart);
    summary.workers = int(std::size(kWorkers));

    // A clerk who enters and sums up piece-work, and nothing else: no 计件数据查询, whose 工资条
    // button opens the wage window, so no wage reaches the clerk.
    Operators::create(db, QStringLiteral("002"), QStringLiteral("录入员"), QString());
    Roles::saveGrants(db, QStringLiteral("录入员"),
                      {int(PermissionId::PieceEntry), int(PermissionId::PieceSummary), int(PermissionId::OwnPassword),
                       int(PermissionId::Help), int(PermissionId::About)},
                      {});

    writeItemsAndFormulas(db);
    // The minimum wage is raised from the later month on: the earlier month keeps its figure.
    WageParams::add(db, {QStringLiteral("最低工资标准"), QDate(later.year, later.month, 1), 2690,
                         QStringLiteral("示范：本月起调整")});

    Dice dice;
    // The later month is half entered.
    summary.records += writePiecework(db, summary.calculated, earlierStart.daysInMonth(), earlierStart, dice);
    summary.records += writePiecework(db, later, 15, earlierStart, dice);

    WageSheet sheet(db);
    sheet.load(summary.calculated);
    typeFixedValues(sheet);
    sheet.calculate();
    if (!sheet.failures().isEmpty())
        throw AppError(sheet.failureLines().join(QLatin1Char('\n')));
    sheet.save();
    // The fixed allowances and deductions go on in the later month, as a clerk carries them.
    MonthCarry::carry(db, summary.calculated, later, false, MonthVersion::read(db, later));
    return summary;
}

} // namespace DemoData

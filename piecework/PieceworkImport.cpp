#include "piecework/PieceworkImport.h"

#include "masterdata/PriceBook.h"
#include "masterdata/Teams.h"
#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/ClosedMonths.h"
#include "store/CodeKey.h"
#include "store/DbDate.h"
#include "store/DisplayFormat.h"
#include "store/MoneySplit.h"
#include "store/MyFun.h"
#include "store/Period.h"
#include "store/RowReader.h"
#include "store/Transaction.h"
#include "store/TextHash.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>

namespace {

using Col = ImportColumn;

// Title -> column. Blanks inside titles do not count ("日  期" is "日期").
const QHash<QString, Col> &titleColumns()
{
    static const QHash<QString, Col> titles{
        {QStringLiteral("日期"), Col::Date},
        {QStringLiteral("员工代码"), Col::WorkerCode},
        {QStringLiteral("员工编号"), Col::WorkerCode},
        {QStringLiteral("工号"), Col::WorkerCode},
        {QStringLiteral("员工姓名"), Col::Worker},
        {QStringLiteral("员工"), Col::Worker},
        {QStringLiteral("姓名"), Col::Worker},
        {QStringLiteral("产品规格"), Col::Spec},
        {QStringLiteral("规格"), Col::Spec},
        {QStringLiteral("工序名称"), Col::Process},
        {QStringLiteral("计件工序"), Col::Process},
        {QStringLiteral("工序"), Col::Process},
        {QStringLiteral("工序代码"), Col::ProcessCode},
        {QStringLiteral("数量"), Col::Quantity},
        {QStringLiteral("计件数量"), Col::Quantity},
        {QStringLiteral("单价"), Col::Price},
        {QStringLiteral("工序单价"), Col::Price},
        {QStringLiteral("计件单价"), Col::Price},
        {QStringLiteral("分配"), Col::Split},
        {QStringLiteral("分配方式"), Col::Split},
    };
    return titles;
}

QString titleKey(const QString &title)
{
    QString key;
    key.reserve(title.size());
    for (const QChar c : title)
        if (!c.isSpace())
            key += c;
    while (key.endsWith(QLatin1Char(':')) || key.endsWith(QChar(0xFF1A))) // "：" after a title
        key.chop(1);
    return key;
}

QString cellText(const SheetCell &cell)
{
    switch (cell.kind) {
    case SheetCell::Kind::Empty:
        return QString();
    case SheetCell::Kind::Number:
        return QString::number(cell.number, 'g', QLocale::FloatingPointShortest);
    case SheetCell::Kind::Text:
    case SheetCell::Kind::Date:
        break;
    }
    return cell.text;
}

// Full-width digits and punctuation (typed with a Chinese input method) read as their ASCII forms.
QString asciiForm(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return text.normalized(QString::NormalizationForm_KC).trimmed();
    return text.trimmed();
}

// A number typed as text: blanks around it and thousands separators allowed.
bool numberFromText(const QString &text, double *value)
{
    QString t = asciiForm(text);
    t.remove(QLatin1Char(','));
    bool ok = false;
    *value = t.toDouble(&ok);
    return ok && std::isfinite(*value);
}

// Amounts beyond this are a typing error, not piece-work.
constexpr double kLargest = 1e9;

// "2015-1-3", "2015/01/03", "2015.1.3", "2015年1月3日", "20150103", each with a time of day
// or anything after a blank; the calendar day counts.
QDate dayFromText(const QString &raw)
{
    const QString text = asciiForm(raw);
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto digits = [&](int maxCount, int *value) {
        int count = 0;
        *value = 0;
        while (i < n && count < maxCount && text[i].isDigit() && text[i].unicode() < 0x80) {
            *value = *value * 10 + (text[i].unicode() - '0');
            ++i;
            ++count;
        }
        return count;
    };
    int y = 0, m = 0, d = 0;
    const int yearDigits = digits(8, &y);
    if (yearDigits == 8 && (i == n || text[i].isSpace())) {
        const QDate date(y / 10000, y / 100 % 100, y % 100);
        return date;
    }
    if (yearDigits != 4 || i >= n)
        return QDate();
    const QChar sep1 = text[i];
    if (sep1 != QLatin1Char('-') && sep1 != QLatin1Char('/') && sep1 != QLatin1Char('.') && sep1 != QChar(0x5E74))
        return QDate();
    ++i;
    if (digits(2, &m) == 0 || i >= n)
        return QDate();
    const QChar sep2 = text[i];
    const bool chinese = sep1 == QChar(0x5E74);
    if (chinese ? sep2 != QChar(0x6708) : sep2 != sep1)
        return QDate();
    ++i;
    if (digits(2, &d) == 0)
        return QDate();
    if (chinese && i < n && text[i] == QChar(0x65E5))
        ++i;
    if (i < n && !text[i].isSpace() && text[i] != QLatin1Char('T'))
        return QDate();
    return QDate(y, m, d);
}

// A number in the date column: 20150103, or a day number the workbook did not format as a
// date. Made a date cell when it is one.
void numberAsDate(SheetCell &cell, bool date1904)
{
    const double v = cell.number;
    QString text;
    if (v >= 19000101 && v <= 99991231 && v == std::floor(v)) {
        const qint64 n = qint64(v);
        const QDate d(int(n / 10000), int(n / 100 % 100), int(n % 100));
        if (d.isValid())
            text = d.toString(QStringLiteral("yyyy-MM-dd"));
    } else {
        text = SpreadsheetReader::dayNumberText(v, date1904);
    }
    if (!text.isEmpty()) {
        cell.kind = SheetCell::Kind::Date;
        cell.text = text;
    }
}

QDate dayOf(const SheetCell &cell)
{
    switch (cell.kind) {
    case SheetCell::Kind::Empty:
    case SheetCell::Kind::Number:
        return QDate();
    case SheetCell::Kind::Date:
        return QDate::fromString(cell.text.left(10), QStringLiteral("yyyy-MM-dd"));
    case SheetCell::Kind::Text:
        break;
    }
    return dayFromText(cell.text);
}

bool allDigits(const QString &text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const QChar c : text)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return true;
}

// The tables below are asked once or more for every row of a file (TextHash: the keys come from
// the master data, not from the file).

// Workers, specs or the processes of one spec, found by code or by name.
struct CodeIndex {
    struct Item {
        QString code;
        QString name;
        QString unit;
        double price = 0;
        bool operator==(const Item &) const = default;
    };
    // What a text is the code (under its CodeKey) and the name (under its NameKey) of. One table
    // for both: a cell's text is looked for as either, every row looks up three of them, and
    // for most texts the two keys are one.
    struct Keyed {
        int code = -1;
        QList<int> names;
    };
    std::vector<Item> items;
    std::unordered_map<QString, Keyed, TextHash> byText;
    QHash<qint64, QList<int>> byNumber; // codes of digits, by their value ("0001" -> 1)

    int byCode(const QString &key) const
    {
        const auto it = byText.find(key);
        return it == byText.end() ? -1 : it->second.code;
    }

    void add(Item item)
    {
        const int index = int(items.size());
        byText[CodeKey(item.code)].code = index;
        const QString name = NameKey(item.name.trimmed());
        if (!name.isEmpty())
            byText[name].names.append(index);
        if (allDigits(item.code))
            byNumber[item.code.toLongLong()].append(index);
        items.push_back(std::move(item));
    }

    // The look-ups follow from the items.
    bool operator==(const CodeIndex &o) const { return items == o.items; }
};

struct Found {
    bool given = false;   // the cell holds text
    int index = -1;       // the one item it names
    bool several = false; // a name (or a code without its zeros) that names more than one
    bool found() const { return index >= 0; }
};

// text: a code, "[code]name", or (unless codesOnly) a name. A code typed without its leading
// zeros (a spreadsheet turns 0001 into 1) counts when it fits one code only.
Found find(const CodeIndex &index, const QString &raw, bool codesOnly)
{
    Found f;
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return f;
    f.given = true;
    if (HasBracketCode(text)) {
        f.index = index.byCode(CodeKey(BracketCode(text)));
        return f;
    }
    const QString codeKey = CodeKey(text), nameKey = NameKey(text);
    const auto keyed = index.byText.find(codeKey);
    const int byCode = keyed == index.byText.end() ? -1 : keyed->second.code;
    const auto named = nameKey == codeKey ? keyed : index.byText.find(nameKey);
    if (!codesOnly && named != index.byText.end() && !named->second.names.isEmpty()) {
        // The name of one, and not the code of another.
        const QList<int> &matches = named->second.names;
        if (matches.size() == 1 && (byCode < 0 || byCode == matches.first()))
            f.index = matches.first();
        else
            f.several = true;
        return f;
    }
    if (byCode >= 0) {
        f.index = byCode;
        return f;
    }
    if (allDigits(text)) {
        const QList<int> matches = index.byNumber.value(text.toLongLong());
        if (matches.size() == 1)
            f.index = matches.first();
        else if (matches.size() > 1)
            f.several = true;
    }
    return f;
}

} // namespace

// The master data, read once for the whole file, and kept with the report: the write compares
// it with the master data as it is then.
struct ImportMaster {
    CodeIndex workers;
    CodeIndex teams;                             // by code and name
    std::vector<QList<TeamMember>> teamMembers; // as teams.items
    CodeIndex specs;
    std::vector<CodeIndex> processes; // the catalogue of each spec, as specs.items
    PriceBook::Snapshot prices;

    bool operator==(const ImportMaster &) const = default;

    static std::shared_ptr<const ImportMaster> load(const QSqlDatabase &db)
    {
        auto loaded = std::make_shared<ImportMaster>();
        ImportMaster &m = *loaded;
        {
            RowReader r(db, QStringLiteral("select wkcode, wkname from worker order by wkcode"));
            while (r.next())
                m.workers.add({r.value(0).toString(), r.value(1).toString(), QString(), 0});
        }
        {
            RowReader r(db, QStringLiteral("select gzcode, gzname from jjgz order by gzcode"));
            while (r.next())
                m.specs.add({r.value(0).toString(), r.value(1).toString(), QString(), 0});
        }
        QHash<QString, CodeIndex> processes; // by CodeKey of the spec code
        {
            RowReader r(db,
                        QStringLiteral("select gzcode, gxcode, gxname, unit, price from jjgx order by gzcode, gxcode"));
            while (r.next())
                processes[CodeKey(r.value(0).toString())].add(
                    {r.value(1).toString(), r.value(2).toString(), r.value(3).toString(), r.value(4).toDouble()});
        }
        m.processes.reserve(m.specs.items.size());
        for (const CodeIndex::Item &spec : m.specs.items)
            m.processes.push_back(processes.value(CodeKey(spec.code)));
        for (const TeamRow &t : Teams::all(db)) {
            m.teams.add({t.tmcode, t.tmname, QString(), 0});
            m.teamMembers.push_back(t.members);
        }
        m.prices = PriceBook::Snapshot::load(db);
        return loaded;
    }
};

namespace {

// Where each column is in a worksheet.
struct ColumnMap {
    std::array<int, size_t(Col::Count)> at;
    ColumnMap() { at.fill(-1); }
    int operator[](Col c) const { return at[size_t(c)]; }
    bool has(Col c) const { return at[size_t(c)] >= 0; }
    // Every column a row needs.
    QStringList missing() const
    {
        QStringList m;
        if (!has(Col::Date))
            m << QStringLiteral("日期");
        if (!has(Col::WorkerCode) && !has(Col::Worker))
            m << QStringLiteral("员工代码或员工姓名");
        if (!has(Col::Spec))
            m << QStringLiteral("产品规格");
        if (!has(Col::Process) && !has(Col::ProcessCode))
            m << QStringLiteral("工序名称或工序代码");
        if (!has(Col::Quantity))
            m << QStringLiteral("数量");
        return m;
    }
    int count() const
    {
        int n = 0;
        for (int c : at)
            n += c >= 0;
        return n;
    }
};

// Rows this far down are data, not titles.
constexpr int kTitleSearchRows = 30;

struct TitleRow {
    int row = -1; // index into the sheet's rows
    ColumnMap columns;
    QString duplicate; // a title given twice
};

TitleRow findTitleRow(const Sheet &sheet, TitleRow *best)
{
    const auto &titles = titleColumns();
    const int limit = std::min<int>(kTitleSearchRows, int(sheet.rows.size()));
    for (int r = 0; r < limit; ++r) {
        TitleRow t;
        t.row = r;
        QHash<int, QString> firstTitle;
        const auto &cells = sheet.rows[size_t(r)].cells;
        for (size_t c = 0; c < cells.size(); ++c) {
            if (cells[c].kind != SheetCell::Kind::Text)
                continue;
            const QString key = titleKey(cells[c].text);
            const auto it = titles.constFind(key);
            if (it == titles.cend())
                continue;
            const size_t col = size_t(*it);
            if (t.columns.at[col] >= 0) {
                if (t.duplicate.isEmpty())
                    t.duplicate = QStringLiteral("“%1”和“%2”").arg(firstTitle.value(int(col)), key);
                continue;
            }
            t.columns.at[col] = int(c);
            firstTitle.insert(int(col), key);
        }
        if (t.columns.missing().isEmpty())
            return t;
        if (t.columns.count() > best->columns.count())
            *best = t;
    }
    return TitleRow();
}

// Checks one row against the master data and fills in its outcome. A file names the same few
// thousand workers, specs and processes and the same days again and again: each text is looked
// up once per checker. One checker is not for several threads at once.
class RowChecker {
public:
    explicit RowChecker(const ImportMaster &master) : m_master(master) {}

    void check(ImportRow &row) const
    {
        row.record = PieceworkRow();
        row.tmcode.clear();
        row.members = 0;
        row.wkname.clear();
        row.gzname.clear();
        row.gxname.clear();
        row.unit.clear();
        row.refusal = refusal(row);
    }

private:
    Found find(const CodeIndex &index, const QString &text, bool codesOnly) const
    {
        const auto [it, added] = m_found.try_emplace(FoundKey{&index, codesOnly, text});
        if (added)
            it->second = ::find(index, text, codesOnly);
        return it->second;
    }

    const QString &priceRefusal(double price) const
    {
        const auto [known, added] = m_priceRefusals.try_emplace(price);
        if (added)
            known->second = PieceworkRecords::priceRefusal(price);
        return known->second;
    }

    // The book's prices of a process of the catalogue, by the places of its spec and of it there.
    PriceBook::Snapshot::Prices prices(int spec, const CodeIndex &processes, int process) const
    {
        const auto [it, added] = m_prices.try_emplace((quint64(quint32(spec)) << 32) | quint32(process));
        if (added)
            it->second = m_master.prices.prices(m_master.specs.items[size_t(spec)].code,
                                                processes.items[size_t(process)].code);
        return it->second;
    }

    // The entry dialog's check of what the row names. The texts given it are empty, the stand-in
    // "[?]" or (rarely) a code of its own, and the answers on existence are three yes or no: the
    // few combinations of the first two kinds are asked once.
    QString entryRefusal(const PieceworkEntry &entry, bool worker, bool spec, bool process) const
    {
        const PieceworkRecords::MasterCodes codes{
            [&](const QString &) { return worker; },
            [&](const QString &) { return spec; },
            [&](const QString &, const QString &) { return process; },
        };
        static const QString standIn = QStringLiteral("[?]");
        size_t at = 0;
        for (const QString *text : {&entry.worker, &entry.spec, &entry.process}) {
            if (!text->isEmpty() && *text != standIn)
                return PieceworkRecords::check(entry, codes);
            at = at * 2 + (text->isEmpty() ? 0 : 1);
        }
        at = ((at * 2 + worker) * 2 + spec) * 2 + process;
        std::optional<QString> &known = m_entryRefusals[at];
        if (!known)
            known = PieceworkRecords::check(entry, codes);
        return *known;
    }

    QDate day(const SheetCell &cell) const
    {
        if (cell.kind != SheetCell::Kind::Text && cell.kind != SheetCell::Kind::Date)
            return dayOf(cell);
        auto &days = cell.kind == SheetCell::Kind::Text ? m_textDays : m_dateDays;
        const auto [it, added] = days.try_emplace(cell.text);
        if (added)
            it->second = dayOf(cell);
        return it->second;
    }

    QString refusal(ImportRow &row) const
    {
        // The date first, as the entry dialog has it first.
        const SheetCell &dateCell = row.cell(Col::Date);
        if (dateCell.isEmpty())
            return QStringLiteral("日期不能为空");
        row.record.dt = day(dateCell);
        if (!row.record.dt.isValid())
            return QStringLiteral("日期不正确");

        // Worker: the code column decides when it is filled; a name beside it must agree.
        const QString workerCodeText = cellText(row.cell(Col::WorkerCode)).trimmed();
        const QString workerText = cellText(row.cell(Col::Worker)).trimmed();
        const Found byWorkerCode = find(m_master.workers, workerCodeText, true);
        const Found byWorker = find(m_master.workers, workerText, false);
        const Found worker = byWorkerCode.given ? byWorkerCode : byWorker;
        // Where no worker answers to it, a team may.
        const Found team = worker.found() || worker.several
                               ? Found()
                               : find(m_master.teams, byWorkerCode.given ? workerCodeText : workerText, byWorkerCode.given);

        const Found spec = find(m_master.specs, cellText(row.cell(Col::Spec)), false);
        static const CodeIndex noProcesses;
        const CodeIndex *processes = spec.found() ? &m_master.processes[size_t(spec.index)] : &noProcesses;
        const QString processCodeText = cellText(row.cell(Col::ProcessCode)).trimmed();
        const QString processText = cellText(row.cell(Col::Process)).trimmed();
        const Found byProcessCode = find(*processes, processCodeText, true);
        const Found byProcess = find(*processes, processText, false);
        const Found process = byProcessCode.given ? byProcessCode : byProcess;

        // The entry dialog's checks. Its fields would hold "[code]name"; here the look-ups
        // above have found the code already (or not), and the checks are asked accordingly:
        // the existence answers below ignore the code they are given, so a stand-in that
        // reads as a bracketed code will do, without building the text for every row. Only
        // a code that "[code]name" would not read back from (empty, or starting with "]")
        // stands for itself.
        auto entryText = [](const Found &f, const CodeIndex &index) {
            if (!f.given)
                return QString();
            if (f.found()) {
                const QString &code = index.items[size_t(f.index)].code;
                if (code.isEmpty() || code.front() == QLatin1Char(']'))
                    return BracketText(code, index.items[size_t(f.index)].name);
            }
            return QStringLiteral("[?]");
        };
        const PieceworkEntry entry{entryText(worker, m_master.workers), entryText(spec, m_master.specs),
                                   entryText(process, *processes)};
        // A name that names several is there: it is refused below, for what it is.
        const bool workerThere = worker.found() || worker.several || team.found() || team.several;
        const bool specThere = spec.found() || spec.several;
        const bool processThere = process.found() || process.several || spec.several;
        const QString refused = entryRefusal(entry, workerThere, specThere, processThere);
        if (!refused.isEmpty())
            return refused;

        if (worker.several)
            return byWorkerCode.given ? QStringLiteral("员工代码不唯一") : QStringLiteral("员工姓名不唯一");
        if (team.several)
            return QStringLiteral("班组名称不唯一");
        if (spec.several)
            return QStringLiteral("产品规格不唯一");
        if (process.several)
            return byProcessCode.given ? QStringLiteral("工序代码不唯一") : QStringLiteral("工序名称不唯一");
        const CodeIndex::Item &w = team.found() ? m_master.teams.items[size_t(team.index)]
                                                : m_master.workers.items[size_t(worker.index)];
        const CodeIndex::Item &s = m_master.specs.items[size_t(spec.index)];
        const CodeIndex::Item &p = processes->items[size_t(process.index)];
        // Beside a code, the name must be the name of that code (a name shared with others is
        // fine then) or a way of writing that code.
        auto agrees = [](const Found &byName, const QString &text, int index, const CodeIndex::Item &item) {
            return !byName.given || byName.index == index || NameKey(text) == NameKey(item.name.trimmed());
        };
        if (team.found()) {
            if (byWorkerCode.given && !workerText.isEmpty() && NameKey(workerText) != NameKey(w.name.trimmed()) &&
                !SameCode(workerText, w.code) &&
                !(HasBracketCode(workerText) && SameCode(BracketCode(workerText), w.code)))
                return QStringLiteral("班组代码与名称不符");
        } else if (byWorkerCode.given && !agrees(byWorker, workerText, worker.index, w)) {
            return QStringLiteral("员工代码与姓名不符");
        }
        if (byProcessCode.given && !agrees(byProcess, processText, process.index, p))
            return QStringLiteral("工序代码与名称不符");
        row.record.wkcode = w.code;
        row.record.gzcode = s.code;
        row.record.gxcode = p.code;
        row.wkname = w.name;
        row.gzname = s.name;
        row.gxname = p.name;
        row.unit = p.unit;

        const SheetCell &qty = row.cell(Col::Quantity);
        if (qty.isEmpty())
            return QStringLiteral("数量不能为空");
        if (qty.kind == SheetCell::Kind::Number)
            row.record.sl = qty.number;
        else if (!numberFromText(qty.text, &row.record.sl))
            return QStringLiteral("数量不是数字");
        if (std::fabs(row.record.sl) > kLargest)
            return QStringLiteral("数量超出范围");
        // The entry dialog's rule: not 0, at most 4 decimals.
        if (const QString refusal = PieceworkRecords::quantityRefusal(row.record.sl); !refusal.isEmpty())
            return refusal;

        // The price of the record's day; a record of a day without one is refused, priced or not.
        const PriceOn book = m_master.prices.on(prices(spec.index, *processes, process.index), s.code, p.code,
                                                row.record.dt);
        if (!book)
            return book.refusal;
        const SheetCell &price = row.cell(Col::Price);
        if (price.isEmpty()) {
            row.record.price = book.price;
        } else {
            if (price.kind == SheetCell::Kind::Number)
                row.record.price = price.number;
            else if (!numberFromText(price.text, &row.record.price))
                return QStringLiteral("单价不是数字");
            if (std::fabs(row.record.price) > kLargest)
                return QStringLiteral("单价超出范围");
            // As the catalogue and the entry dialog hold a price: at most 5 decimals.
            if (const QString &refusal = priceRefusal(row.record.price); !refusal.isEmpty())
                return refusal;
        }
        row.record.je = PieceworkRecords::amount(row.record.price, row.record.sl);
        row.record.provisional = book.provisional && row.record.price == book.price;
        if (const QString refusal = PieceworkRecords::checkNumbers(row.record, priceRefusal(row.record.price));
            !refusal.isEmpty())
            return refusal;
        return team.found() ? teamRefusal(row, team.index) : QString();
    }

    // A team row: the split it takes and whether the quantity goes round its members.
    QString teamRefusal(ImportRow &row, int teamIndex) const
    {
        const QList<TeamMember> &members = m_master.teamMembers[size_t(teamIndex)];
        row.tmcode = row.record.wkcode;
        row.members = int(members.size());
        if (members.isEmpty())
            return QStringLiteral("班组没有成员");
        const QString splitText = cellText(row.cell(Col::Split)).trimmed();
        if (splitText.isEmpty()) {
            row.split = TeamSplit::Equal;
            for (const TeamMember &m : members)
                if (m.share != 1)
                    row.split = TeamSplit::Shares;
        } else if (!TeamRecords::splitOf(splitText, &row.split)) {
            return QStringLiteral("分配不正确（可填“平均”或“系数”）");
        }
        if (row.split == TeamSplit::Hours)
            return QStringLiteral("导入不能按工时分配，请在班组计件中录入各成员的工时");
        std::vector<double> weights;
        for (const TeamMember &m : members)
            weights.push_back(row.split == TeamSplit::Shares ? m.share : 1.0);
        for (const double sl : MoneySplit::quantities(row.record.sl, weights))
            if (sl == 0)
                return QStringLiteral("数量太少，不够分给每位成员");
        return QString();
    }

    struct FoundKey {
        const CodeIndex *index;
        bool codesOnly;
        QString text;
        bool operator==(const FoundKey &) const = default;
    };
    struct FoundHash {
        size_t operator()(const FoundKey &k) const noexcept
        {
            return TextHash()(k.text) ^ (std::hash<const void *>()(k.index) * 31 + size_t(k.codesOnly));
        }
    };

    const ImportMaster &m_master;
    mutable std::unordered_map<FoundKey, Found, FoundHash> m_found;
    mutable std::unordered_map<QString, QDate, TextHash> m_textDays, m_dateDays;
    mutable std::unordered_map<double, QString> m_priceRefusals; // a file's prices are the book's few
    mutable std::unordered_map<quint64, PriceBook::Snapshot::Prices> m_prices;
    mutable std::array<std::optional<QString>, 64> m_entryRefusals;
};

// The same day, worker, spec, process, price and quantity.
struct SameRecord {
    qint64 day = 0; // julian day
    QString wk, gz, gx;
    qint64 price = 0, sl = 0; // to 1e-6 and 1e-4: what a spreadsheet keeps of them

    bool operator==(const SameRecord &o) const
    {
        return price == o.price && sl == o.sl && day == o.day && wk == o.wk && gz == o.gz && gx == o.gx;
    }
    static SameRecord of(const QDate &day, const QString &wk, const QString &gz, const QString &gx, double price,
                         double sl)
    {
        return {day.toJulianDay(), CodeKey(wk), CodeKey(gz), CodeKey(gx), qRound64(price * 1e6), qRound64(sl * 1e4)};
    }
};

size_t qHash(const SameRecord &k, size_t seed = 0)
{
    // The codes unseeded, as TextHash hashes them; the seed is mixed in with the numbers.
    return qHashMulti(seed, k.day, qHash(QStringView(k.wk), 0), qHash(QStringView(k.gz), 0),
                      qHash(QStringView(k.gx), 0), k.price, k.sl);
}

QString teamKey(const QString &tmcode)
{
    return QLatin1Char('\x01') + tmcode;
}

using SameRecords = QHash<SameRecord, int>; // how many of each

// The records of jjdata over the days from..to (none without days).
SameRecords recordsOn(const QSqlDatabase &db, const QDate &from, const QDate &to)
{
    SameRecords existing;
    if (!from.isValid())
        return existing;
    QVariantMap binds;
    Period::days(from, to).bindInto(&binds);
    RowReader r(db, QStringLiteral("select dt, wkcode, gzcode, gxcode, price, sl from jjdata where ") + Period::condition(),
                binds);
    while (r.next()) {
        existing[SameRecord::of(DateFromDb(r.value(0)), r.value(1).toString(), r.value(2).toString(),
                                r.value(3).toString(), r.value(4).toDouble(), r.value(5).toDouble())] += 1;
    }
    return existing;
}

// The first and the last day that the date cell of any row reads as: the days of the good rows
// lie between them, known before the rows are checked.
std::pair<QDate, QDate> daysOfRows(const ImportReport &report)
{
    std::unordered_map<QString, QDate, TextHash> textDays, dateDays; // a file holds few days
    QDate from, to;
    for (const ImportRow &row : report.rows) {
        const SheetCell &cell = row.cell(Col::Date);
        QDate day;
        if (cell.kind == SheetCell::Kind::Text || cell.kind == SheetCell::Kind::Date) {
            auto &days = cell.kind == SheetCell::Kind::Text ? textDays : dateDays;
            const auto [it, added] = days.try_emplace(cell.text);
            if (added)
                it->second = dayOf(cell);
            day = it->second;
        } else {
            day = dayOf(cell);
        }
        if (!day.isValid())
            continue;
        if (!from.isValid() || day < from)
            from = day;
        if (!to.isValid() || day > to)
            to = day;
    }
    return {from, to};
}

// jjdata: the records over days that hold every good row's (recordsOn()).
void markDuplicates(const QSqlDatabase &db, ImportReport &report, SameRecords existing)
{
    QDate from, to;
    for (const ImportRow &row : report.rows) {
        if (!row.ok())
            continue;
        if (!from.isValid() || row.record.dt < from)
            from = row.record.dt;
        if (!to.isValid() || row.record.dt > to)
            to = row.record.dt;
    }
    if (!from.isValid())
        return;
    QVariantMap binds;
    Period::days(from, to).bindInto(&binds);
    // Team records by their team, apart from the workers' (a worker's code is not a team's).
    if (std::any_of(report.rows.cbegin(), report.rows.cend(), [](const ImportRow &row) { return row.isTeam(); })) {
        RowReader t(db, QStringLiteral("select dt, tmcode, gzcode, gxcode, price, sl from teamrec where ") +
                            Period::condition(), binds);
        while (t.next())
            existing[SameRecord::of(DateFromDb(t.value(0)), teamKey(t.value(1).toString()), t.value(2).toString(),
                                    t.value(3).toString(), t.value(4).toDouble(), t.value(5).toDouble())] += 1;
    }
    if (existing.isEmpty())
        return;
    for (ImportRow &row : report.rows) {
        if (!row.ok())
            continue;
        const PieceworkRow &rec = row.record;
        auto it = existing.find(SameRecord::of(rec.dt, row.isTeam() ? teamKey(rec.wkcode) : rec.wkcode, rec.gzcode,
                                               rec.gxcode, rec.price, rec.sl));
        if (it != existing.end() && *it > 0) {
            --*it;
            row.duplicate = true;
            ++report.duplicates;
        }
    }
}

void tally(ImportReport &report)
{
    report.good = report.refused = 0;
    report.goodQuantity = report.goodAmount = 0;
    for (const ImportRow &row : report.rows) {
        if (row.ok()) {
            ++report.good;
            report.goodQuantity += row.record.sl;
            report.goodAmount += row.record.je;
        } else {
            ++report.refused;
        }
    }
    report.goodAmount = RoundMoney(report.goodAmount);
}

QString countText(double v)
{
    return FormatFloat(v, DisplayFormats::Quantity);
}

QString shownName(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

} // namespace

QString ImportRow::text(ImportColumn c) const
{
    return cellText(cell(c));
}

QString ImportReport::where(const ImportRow &row) const
{
    if (sheets.size() > 1)
        return QStringLiteral("工作表“%1”第%2行").arg(sheets.value(row.sheet)).arg(row.line);
    return QStringLiteral("第%1行").arg(row.line);
}

QString ImportReport::outcome(const ImportRow &row)
{
    if (row.written)
        return QStringLiteral("已导入");
    return row.ok() ? QStringLiteral("可导入") : row.refusal;
}

QString ImportReport::lineText(const ImportRow &row) const
{
    QString text = where(row) + QStringLiteral("：") + outcome(row);
    if (row.ok() && row.isTeam())
        text += QStringLiteral("（班组[%1]%2，%3人，%4）")
                    .arg(row.tmcode, row.wkname)
                    .arg(row.members)
                    .arg(TeamRecords::splitText(row.split));
    if (row.ok() && !row.written && row.duplicate)
        text += QStringLiteral("（已有相同记录）");
    return text;
}

QString ImportReport::summaryText() const
{
    QString text = QStringLiteral("共%1行：可导入%2行，不能导入%3行；可导入的数量合计 %4，金额合计 %5")
                       .arg(total())
                       .arg(good)
                       .arg(refused)
                       .arg(countText(goodQuantity), FormatFloat(goodAmount, QStringLiteral("0.00")));
    if (duplicates > 0)
        text += QStringLiteral("；其中%1行与已有记录相同").arg(duplicates);
    return text;
}

QString ImportReport::duplicateQuestion(bool onlyValid) const
{
    if (duplicates == 0)
        return QString();
    if (duplicates == good && (refused == 0 || onlyValid))
        return QStringLiteral("这些计件数据已经导入过（%1行都与已有记录相同），要再次导入吗？").arg(duplicates);
    return QStringLiteral("有%1行与已有的计件记录相同，可能已经导入过，仍要导入吗？").arg(duplicates);
}

namespace PieceworkImport {

namespace {

// Sheets is const std::vector<Sheet>, or std::vector<Sheet> whose cells may be taken.
template <typename Sheets>
ImportReport collect(const QString &fileName, Sheets &sheets)
{
    ImportReport report;
    report.fileName = fileName;
    size_t lines = 0;
    for (const Sheet &sheet : sheets)
        lines += sheet.rows.size();
    report.rows.reserve(lines);
    TitleRow best;
    bool anyRows = false;
    for (auto &sheet : sheets) {
        if (sheet.rows.empty())
            continue;
        anyRows = true;
        const TitleRow title = findTitleRow(sheet, &best);
        if (title.row < 0) {
            report.notes << QStringLiteral("工作表“%1”中找不到标题行，未读取").arg(sheet.name);
            continue;
        }
        if (!title.duplicate.isEmpty())
            throw AppError(QStringLiteral("工作表“%1”第%2行的标题%3重复，无法确定用哪一列")
                               .arg(sheet.name)
                               .arg(sheet.rows[size_t(title.row)].line)
                               .arg(title.duplicate));
        const int sheetIndex = int(report.sheets.size());
        report.sheets << sheet.name;
        for (size_t r = size_t(title.row) + 1; r < sheet.rows.size(); ++r) {
            auto &src = sheet.rows[r];
            ImportRow &row = report.rows.emplace_back(); // in place: the rows are many and large
            row.sheet = sheetIndex;
            row.line = src.line;
            bool any = false;
            for (size_t c = 0; c < size_t(Col::Count); ++c) {
                const int at = title.columns.at[c];
                if (at >= 0 && size_t(at) < src.cells.size()) {
                    if constexpr (std::is_const_v<Sheets>)
                        row.cells[c] = src.cells[size_t(at)];
                    else
                        row.cells[c] = std::move(src.cells[size_t(at)]);
                    any = any || !row.cells[c].isEmpty();
                }
            }
            if (!any) { // nothing in our columns (a note beside the table): not a row
                report.rows.pop_back();
                continue;
            }
            SheetCell &date = row.cells[size_t(Col::Date)];
            if (date.kind == SheetCell::Kind::Number)
                numberAsDate(date, sheet.date1904);
        }
    }
    if (report.sheets.isEmpty()) {
        if (!anyRows)
            throw AppError(QStringLiteral("文件中没有数据：%1").arg(shownName(fileName)));
        if (best.columns.count() >= 2)
            throw AppError(
                QStringLiteral("文件缺少以下各列：%1").arg(best.columns.missing().join(QStringLiteral("、"))));
        throw AppError(QStringLiteral("文件中找不到计件数据的标题行：须有“日期”、“员工代码”或“员工姓名”、“产品规格”、"
                                      "“工序名称”或“工序代码”、“数量”各列"));
    }
    if (report.rows.empty())
        throw AppError(QStringLiteral("文件中没有计件数据：%1").arg(shownName(fileName)));
    return report;
}

} // namespace

namespace {

// Runs work(from, to) over the rows 0..count in parts side by side, one part for each processor
// (at most four): a row's check reads its own cells and the master data, never another row, so
// the parts need no lock. Meanwhile alongside() runs on this thread (the database connection is
// this thread's); the parts' exceptions come first. Few rows are not worth a thread.
void inParts(size_t count, const std::function<void(size_t, size_t)> &work, const std::function<void()> &alongside)
{
    const size_t parts = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    if (parts == 1 || count < 4096) {
        work(0, count);
        alongside();
        return;
    }
    std::vector<std::future<void>> others;
    const size_t step = (count + parts - 1) / parts;
    for (size_t from = 0; from < count; from += step)
        others.push_back(std::async(std::launch::async, work, from, std::min(count, from + step)));
    std::exception_ptr failed;
    try {
        alongside();
    } catch (...) {
        failed = std::current_exception();
    }
    for (std::future<void> &f : others)
        f.get(); // a part's exception comes out here
    if (failed)
        std::rethrow_exception(failed);
}

// Rows of negative quantity take pieces back (defects, miscounts): like a deduction in the entry
// dialog, they must not take the worker's month of a process below 0, counting what the database
// holds, every positive row of the file and the file's negative rows before them. The import asks
// no question: such a row is refused and says where it can be saved anyway. Returns the first
// refusal (for a check inside the writing transaction); marks the rows when mark is set.
QString refuseBeyondMonth(const QSqlDatabase &db, ImportReport &report, bool mark)
{
    if (std::none_of(report.rows.begin(), report.rows.end(),
                     [](const ImportRow &row) { return row.ok() && row.record.sl < 0; }))
        return QString();
    struct InFile {
        double made = 0, taken = 0;
    };
    QHash<QString, InFile> file; // by worker, spec, process and month; codes compare as the database does
    const auto entry = [&file](const PieceworkRow &r) -> InFile & {
        const WageMonth m = ClosedMonths::monthOf(r.dt);
        const QString key = CodeKey(r.wkcode) + QChar(0x1f) + CodeKey(r.gzcode) + QChar(0x1f) + CodeKey(r.gxcode) +
                            QChar(0x1f) + QString::number(m.year * 100 + m.month);
        return file[key];
    };
    for (const ImportRow &row : report.rows)
        if (row.ok() && row.record.sl > 0)
            entry(row.record).made += row.record.sl;
    QString first;
    for (ImportRow &row : report.rows) {
        if (!row.ok() || row.record.sl >= 0)
            continue;
        const PieceworkRow &r = row.record;
        InFile &f = entry(r);
        PieceworkRecords::MonthQuantity m = PieceworkRecords::monthQuantity(db, r);
        m.made += f.made;
        m.taken += f.taken;
        const double after = RoundFixed(PieceworkRecords::QuantityDecimals, m.made - m.taken + r.sl);
        if (after >= 0) {
            f.taken -= r.sl;
            continue;
        }
        m.excess = -after;
        const QString refusal = PieceworkRecords::beyondMonthRefusal(m);
        if (first.isEmpty())
            first = report.where(row) + QStringLiteral("：") + refusal;
        if (mark)
            row.refusal = refusal;
    }
    return first;
}

// The rows collected, checked against report.master.
ImportReport checked(const QSqlDatabase &db, ImportReport report, const QList<WageMonth> &closed)
{
    const auto checkRows = [&](size_t from, size_t to) {
        const RowChecker checker(*report.master); // one for each part: it keeps what it looked up
        for (size_t i = from; i < to; ++i) {
            ImportRow &row = report.rows[i];
            checker.check(row);
            // A record dated in a closed month would change what that month paid.
            if (row.refusal.isEmpty() && closed.contains(ClosedMonths::monthOf(row.record.dt)))
                row.refusal =
                    ClosedMonths::refusal(ClosedMonths::monthOf(row.record.dt), QStringLiteral("导入计件数据"));
        }
    };
    // While the rows are checked, the register's records of their days are read for the
    // duplicates: the days any row names hold those of the good rows.
    const auto [from, to] = daysOfRows(report);
    SameRecords existing;
    inParts(report.rows.size(), checkRows, [&, from = from, to = to] { existing = recordsOn(db, from, to); });
    refuseBeyondMonth(db, report, true);
    tally(report);
    markDuplicates(db, report, std::move(existing));
    return report;
}

} // namespace

ImportReport check(const QSqlDatabase &db, const QString &fileName, const std::vector<Sheet> &sheets)
{
    ImportReport report = collect(fileName, sheets);
    report.master = ImportMaster::load(db);
    return checked(db, std::move(report), ClosedMonths::closedMonths(db));
}

ImportReport dryRun(const QSqlDatabase &db, const QString &fileName)
{
    // The file is read (an .xls by a process of its own) while the master data is read here.
    auto reading = SpreadsheetReader::startReading(fileName);
    std::shared_ptr<const ImportMaster> master;
    QList<WageMonth> closed;
    std::exception_ptr failed;
    try {
        master = ImportMaster::load(db);
        closed = ClosedMonths::closedMonths(db);
    } catch (...) {
        failed = std::current_exception();
    }
    std::vector<Sheet> sheets = reading.get(); // the file's own refusal comes first
    ImportReport report = collect(fileName, sheets); // ours: the rows take their cells
    // What the rows left of the sheets is let go of beside the checks.
    const auto released = std::async(std::launch::async, [left = std::move(sheets)]() mutable { left.clear(); });
    if (failed)
        std::rethrow_exception(failed);
    report.master = std::move(master);
    return checked(db, std::move(report), closed);
}

namespace {

// The team rows, each a team record split among all its members, in the import's transaction.
void writeTeamRows(const QSqlDatabase &db, const ImportReport &report, const std::vector<ImportRow *> &rows,
                   const QString &operatorName)
{
    for (ImportRow *row : rows) {
        TeamRecord rec;
        rec.dt = row->record.dt;
        rec.tmcode = row->tmcode;
        rec.gzcode = row->record.gzcode;
        rec.gxcode = row->record.gxcode;
        rec.price = row->record.price;
        rec.sl = row->record.sl;
        rec.split = row->split;
        rec.parts = TeamRecords::presentMembers(db, rec.tmcode, rec.split);
        try {
            rec = TeamRecords::saveInTransaction(db, EditMode::Add, rec, operatorName, {},
                                                 QStringLiteral("导入计件数据：") + report.where(*row));
        } catch (const StaleDataError &) {
            throw;
        } catch (const DbError &) {
            throw;
        } catch (const AppError &e) {
            throw AppError(report.where(*row) + QStringLiteral("：") + e.message());
        }
        row->tid = rec.tid;
        row->record.je = rec.je;
        row->record.pid = rec.parts.isEmpty() ? 0 : rec.parts.first().pid;
        row->record.opername = rec.opername;
    }
}

} // namespace

int write(const QSqlDatabase &db, ImportReport &report, const QString &operatorName, bool onlyValid)
{
    if (report.refused > 0 && !onlyValid)
        throw AppError(QStringLiteral("有%1行不能导入，没有导入任何数据").arg(report.refused));
    int toWrite = 0;
    for (const ImportRow &row : report.rows)
        toWrite += row.ok() && !row.written;
    if (toWrite == 0)
        throw AppError(QStringLiteral("没有可导入的行"));

    std::vector<PieceworkRow> records;
    std::vector<ImportRow *> sources;
    std::vector<ImportRow *> teamRows;
    records.reserve(size_t(toWrite));
    sources.reserve(size_t(toWrite));
    for (ImportRow &row : report.rows) {
        if (row.ok() && !row.written) {
            if (row.isTeam()) {
                teamRows.push_back(&row);
                continue;
            }
            records.push_back(row.record);
            sources.push_back(&row);
        }
    }
    // What is written is what the list showed: the rows are checked again against the master
    // data as it is now, inside the transaction that writes them. A row's check reads nothing
    // but its cells and the master data, so while the master data is the same as at the check
    // every row checks as it did, and only a change sends each row through the checker again.
    const auto checkAgain = [&] {
        const std::shared_ptr<const ImportMaster> now = ImportMaster::load(db);
        if (!report.master || !(*report.master == *now)) {
            const RowChecker checker(*now);
            for (const auto *rows : {&sources, &teamRows}) {
                for (const ImportRow *row : *rows) {
                    ImportRow again = *row;
                    checker.check(again);
                    const bool same = again.ok() && again.record.dt == row->record.dt &&
                                      again.record.wkcode == row->record.wkcode &&
                                      again.record.gzcode == row->record.gzcode &&
                                      again.record.gxcode == row->record.gxcode &&
                                      again.record.price == row->record.price && again.record.sl == row->record.sl &&
                                      again.tmcode == row->tmcode && again.split == row->split &&
                                      again.members == row->members;
                    if (!same)
                        throw AppError(
                            QStringLiteral("检查之后员工、产品规格或工序资料有了变动（%1），请重新打开文件检查")
                                .arg(report.where(*row)));
                }
            }
        }
        // Records deleted since the check may leave less to take back than there was.
        if (const QString refusal = refuseBeyondMonth(db, report, false); !refusal.isEmpty())
            throw AppError(refusal);
    };
    // The log's turn, which every other clerk's save waits for, comes last.
    const auto logged = [&] {
        writeTeamRows(db, report, teamRows, operatorName);
        AuditLog::append(db, {AuditKind::PieceImported, report.fileName, QStringLiteral("导入%1行").arg(toWrite)});
    };
    if (records.empty()) { // team rows only
        Transaction t(db);
        checkAgain();
        logged();
        t.commit();
    } else {
        PieceworkRecords::addAll(db, records, operatorName, checkAgain, logged);
    }
    for (size_t i = 0; i < records.size(); ++i)
        sources[i]->record = records[i];
    for (ImportRow &row : report.rows)
        if (row.ok())
            row.written = true;
    return toWrite;
}

} // namespace PieceworkImport

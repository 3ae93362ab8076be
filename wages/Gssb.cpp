/*
 * A dialog for one wage month, chosen at the top, with two pages. The declaration page previews
 * through TaxFile::prepare the lines a tax declaration file would hold for the chosen layout and
 * item mapping, then writes them to an .xls file. The person page lists workers from TaxPersons
 * with check boxes and writes the ticked ones to the person file. Changing the month refreshes
 * both pages; changing the layout or mapping refreshes only the preview. TfrmGssbMap edits, per
 * amount column of a layout plus the tax key, which wage items are summed, and saves mappings by
 * name. m_preview and m_ready carry the last preview to btnMakeClick, and m_persons holds one
 * entry per row of gridPersons.
 */
#include "wages/Gssb.h"

#include "shell/Application.h"
#include "shell/ColumnFit.h"
#include "shell/EnterMovesOn.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/CodeKey.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/Session.h"
#include "store/SystemParams.h"
#include "wages/MonthPicker.h"
#include "wages/WageSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A button with its key, which its tip shows.
QPushButton *button(const char *name, const char *caption, const QKeySequence &key = QKeySequence())
{
    auto *b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromLatin1(name));
    // Auto-default is off so the button does not become the dialog's default when Enter is
    // pressed.
    b->setAutoDefault(false);
    if (!key.isEmpty()) {
        b->setShortcut(key);
        // The tip is the caption without "..." followed by the key in the platform's notation. For
        // example, "对应设置..." with Ctrl+M gives "对应设置" and that key in parentheses.
        b->setToolTip(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(caption).remove(QStringLiteral("...")),
                                                    key.toString(QKeySequence::NativeText)));
    }
    return b;
}

QString money(double v)
{
    return QString::number(RoundMoney(v), 'f', 2);
}

QString moneyOrEmpty(const std::optional<double> &v)
{
    // An absent amount shows as a blank cell, so it is not mistaken for 0.00.
    return v ? money(*v) : QString();
}

QTableWidget *table(const char *name, const QStringList &titles)
{
    auto *t = new QTableWidget(0, int(titles.size()));
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(titles);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setTabKeyNavigation(false); // Tab goes on to the buttons; the arrows move in the list
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

const QString kXlsFilter = QStringLiteral("Excel 97-2003文件(*.xls)");

QString withXlsSuffix(const QString &file)
{
    // The suffix is matched without regard to case: "a.XLS" stays as it is, while "a" becomes
    // "a.xls".
    return file.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".xls");
}

} // namespace

TfrmGssb::TfrmGssb(Session &session, QWidget *parent) : QDialog(parent), m_session(session), m_db(session.database())
{
    setObjectName(QStringLiteral("frmGssb"));
    setWindowTitle(QStringLiteral("个税申报文件"));

    // The month starts at the latest wage month for the session's business date.
    const WageMonth latest = LatestWageMonth(m_db, session.BusinessDate());
    edtMonth = new MonthPicker(QStringLiteral("edtMonth"), QDate(latest.year, latest.month, 1));
    auto *monthRow = new QHBoxLayout;
    auto *monthLabel = new QLabel(QStringLiteral("工资月份"));
    monthLabel->setBuddy(edtMonth);
    monthRow->addWidget(monthLabel);
    monthRow->addWidget(edtMonth);
    monthRow->addStretch();

    // --- the declaration file
    cboLayout = new QComboBox;
    cboLayout->setObjectName(QStringLiteral("cboLayout"));
    const QString lastLayout = TaxFile::lastLayout(m_db);
    // The layout last used is selected when it is still listed. Otherwise the first item added
    // stays current.
    for (const TaxLayout &l : TaxLayouts::list(m_db, TaxLayout::Kind::Wages)) {
        cboLayout->addItem(l.name);
        if (l.name == lastLayout)
            cboLayout->setCurrentIndex(cboLayout->count() - 1);
    }
    cboMapping = new QComboBox;
    cboMapping->setObjectName(QStringLiteral("cboMapping"));
    btnMapping = button("btnMapping", "对应设置...", QKeySequence(Qt::CTRL | Qt::Key_M));
    auto *mappingRow = new QHBoxLayout;
    mappingRow->addWidget(cboMapping, 1);
    mappingRow->addWidget(btnMapping);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("文件格式"), cboLayout);
    form->addRow(QStringLiteral("项目对应"), mappingRow);

    grid = table("grid", {QStringLiteral("员工代码"), QStringLiteral("姓名"), QStringLiteral("证件类型"),
                          QStringLiteral("证件号码"), QStringLiteral("本期收入"), QStringLiteral("已扣税额"),
                          QStringLiteral("按申报数据计算的个税"), QStringLiteral("检查")});
    lblProblems = new QLabel;
    lblProblems->setObjectName(QStringLiteral("lblProblems"));
    lblProblems->setWordWrap(true);
    lblProblems->setStyleSheet(QStringLiteral("color: #c00000;"));
    lblProblems->hide();
    lblCheck = new QLabel;
    lblCheck->setObjectName(QStringLiteral("lblCheck"));
    lblCheck->setWordWrap(true);
    lblCheck->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chkSkipBad = new QCheckBox(QStringLiteral("跳过有问题的行"));
    chkSkipBad->setObjectName(QStringLiteral("chkSkipBad"));
    btnMake = button("btnMake", "生成", QKeySequence(Qt::CTRL | Qt::Key_S));
    auto *makeRow = new QHBoxLayout;
    makeRow->addWidget(chkSkipBad);
    makeRow->addStretch();
    makeRow->addWidget(btnMake);
    auto *filePage = new QWidget;
    filePage->setObjectName(QStringLiteral("pageFile"));
    auto *fileLayout = new QVBoxLayout(filePage);
    fileLayout->addLayout(form);
    fileLayout->addWidget(grid, 1);
    fileLayout->addWidget(lblProblems);
    fileLayout->addWidget(lblCheck);
    fileLayout->addLayout(makeRow);

    // --- the person file
    gridPersons = table("gridPersons", {QStringLiteral("员工代码"), QStringLiteral("姓名"), QStringLiteral("证件类型"),
                                        QStringLiteral("证件号码"), QStringLiteral("性别"), QStringLiteral("出生日期"),
                                        QStringLiteral("入职日期"), QStringLiteral("离职日期"),
                                        QStringLiteral("上次写入"), QStringLiteral("检查")});
    auto *hint =
        new QLabel(QStringLiteral("勾选要写入人员信息采集文件的员工（空格键勾选或取消）。默认勾选本月入职、本月离职"
                                  "和还没有写入过此文件的员工。"));
    hint->setWordWrap(true);
    lblPersons = new QLabel;
    lblPersons->setObjectName(QStringLiteral("lblPersons"));
    lblPersons->setWordWrap(true);
    btnAll = button("btnAll", "全选", QKeySequence(Qt::ALT | Qt::Key_A));
    btnNone = button("btnNone", "全不选", QKeySequence(Qt::ALT | Qt::Key_N));
    btnProposed = button("btnProposed", "默认选择", QKeySequence(Qt::ALT | Qt::Key_D));
    chkSkipBadPersons = new QCheckBox(QStringLiteral("跳过有问题的员工"));
    chkSkipBadPersons->setObjectName(QStringLiteral("chkSkipBadPersons"));
    btnMakePersons = button("btnMakePersons", "生成", QKeySequence(Qt::CTRL | Qt::Key_S));
    auto *personRow = new QHBoxLayout;
    personRow->addWidget(btnAll);
    personRow->addWidget(btnNone);
    personRow->addWidget(btnProposed);
    personRow->addSpacing(12);
    personRow->addWidget(chkSkipBadPersons);
    personRow->addStretch();
    personRow->addWidget(btnMakePersons);
    auto *personPage = new QWidget;
    personPage->setObjectName(QStringLiteral("pagePersons"));
    auto *personLayout = new QVBoxLayout(personPage);
    personLayout->addWidget(hint);
    personLayout->addWidget(gridPersons, 1);
    personLayout->addWidget(lblPersons);
    personLayout->addLayout(personRow);

    tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->addTab(filePage, QStringLiteral("申报文件"));
    tabs->addTab(personPage, QStringLiteral("人员信息采集"));

    btnClose = button("btnClose", "关闭");
    btnClose->setToolTip(QStringLiteral("关闭 (Esc)"));
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(monthRow);
    layout->addWidget(tabs, 1);
    layout->addLayout(closeRow);
    resize(920, 560);
    InstallEnterMovesOn(this);

    // The mapping list is filled before the signals are connected, selecting the mapping named by
    // the stored parameter.
    fillMappings(ReadParam(m_db, ParamId::TaxFileMapping));
    connect(edtMonth, &QDateEdit::dateChanged, this, [this] {
        refreshPreview();
        refreshPersons();
    });
    connect(cboLayout, &QComboBox::currentIndexChanged, this, [this] { refreshPreview(); });
    connect(cboMapping, &QComboBox::currentIndexChanged, this, [this] { refreshPreview(); });
    // Recounts the ticked workers. refreshPersons and tickPersons block this signal while they set
    // check states.
    connect(gridPersons, &QTableWidget::itemChanged, this, [this] { sayChosen(); });
    ConnectGuarded(btnMapping, &QPushButton::clicked, this, &TfrmGssb::btnMappingClick);
    ConnectGuarded(btnMake, &QPushButton::clicked, this, &TfrmGssb::btnMakeClick);
    ConnectGuarded(btnMakePersons, &QPushButton::clicked, this, &TfrmGssb::btnMakePersonsClick);
    // tickPersons takes 1 for all, 0 for none and 2 for the proposed workers.
    connect(btnAll, &QPushButton::clicked, this, [this] { tickPersons(1); });
    connect(btnNone, &QPushButton::clicked, this, [this] { tickPersons(0); });
    connect(btnProposed, &QPushButton::clicked, this, [this] { tickPersons(2); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The first fill of both pages comes after the connections, once every widget exists.
    refreshPreview();
    refreshPersons();
}

void TfrmGssb::fillMappings(const QString &select)
{
    // Signals are blocked while the combo is rebuilt, so clearing and refilling does not start a
    // preview refresh for each change. Callers refresh when they need to.
    const QSignalBlocker block(cboMapping);
    cboMapping->clear();
    const QStringList names = TaxFile::mappingNames(m_db);
    // Before any is stored: the one proposed from the items' names, stored once a file is made.
    if (names.isEmpty())
        cboMapping->addItem(QStringLiteral("%1（按项目名称推定，尚未保存）").arg(TaxFile::DefaultMappingName),
                            QString());
    for (const QString &n : names) {
        cboMapping->addItem(n, n);
        if (n == select)
            cboMapping->setCurrentIndex(cboMapping->count() - 1);
    }
}

TaxFile::Mapping TfrmGssb::currentMapping() const
{
    const WageMonth month{edtMonth->year(), edtMonth->month()};
    const QString name = cboMapping->currentData().toString();
    // A name no longer stored also falls back to the proposal, which is built from the items of
    // the chosen month.
    if (name.isEmpty() || !TaxFile::mappingExists(m_db, name))
        return TaxFile::proposedMapping(TaxFile::monthItems(m_db, month));
    return TaxFile::mapping(m_db, name);
}

void TfrmGssb::refreshPreview()
{
    // Cleared first, so every early return below leaves btnMakeClick refusing with the text just
    // put in lblCheck.
    m_ready = false;
    grid->setRowCount(0);
    lblProblems->hide();
    const WageMonth month{edtMonth->year(), edtMonth->month()};
    if (!WageMonthExists(m_db, month)) {
        lblCheck->setText(WageSheet::noDataText(month));
        return;
    }
    if (cboLayout->currentText().isEmpty()) {
        lblCheck->setText(QStringLiteral("请选择文件格式"));
        return;
    }
    try {
        m_preview = TaxFile::prepare(m_db, month, TaxLayouts::find(m_db, cboLayout->currentText()), currentMapping());
    } catch (const DbError &) {
        throw;
    } catch (const AppError &e) {
        lblCheck->setText(e.message());
        return;
    }
    m_ready = true;
    grid->setRowCount(int(m_preview.lines.size()));
    for (int r = 0; r < m_preview.lines.size(); ++r) {
        const TaxFile::Line &l = m_preview.lines[r];
        // The check column shows the first that applies: left out, then error, then warning.
        const QString check = l.leftOut            ? QStringLiteral("本月没有收入，不申报")
                              : !l.error.isEmpty() ? l.error
                                                   : l.warning;
        const QStringList cells{l.wkcode,
                                l.wkname,
                                l.idType,
                                l.idNumber,
                                money(l.income),
                                moneyOrEmpty(l.savedTax),
                                moneyOrEmpty(l.declaredTax),
                                check};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Columns 4 to 6 hold money and are right-aligned.
            if (c >= 4 && c <= 6)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Left-out lines are gray and lines with errors red. A warning colors only the tax and
            // check columns, from column 5 onward.
            if (l.leftOut)
                item->setForeground(Qt::gray);
            else if (!l.error.isEmpty())
                item->setForeground(Qt::red);
            else if (!l.warning.isEmpty() && c >= 5)
                item->setForeground(QColor(0xB0, 0x60, 0x00));
            grid->setItem(r, c, item);
        }
    }
    FitColumnsToContents(grid);
    if (!m_preview.problems.isEmpty()) {
        lblProblems->setText(QStringLiteral("项目对应关系有误：") + m_preview.problems.join(QStringLiteral("；")));
        lblProblems->show();
    }
    // The totals count the lines that would be written when problem lines are skipped.
    const QList<TaxFile::Line> lines = m_preview.written(true);
    QString text = QStringLiteral("可申报%1人，本期收入合计%2元")
                       .arg(lines.size())
                       .arg(money(TaxFile::Preview::incomeTotal(lines)));
    // The tax total is given only when the mapping assigns items to the tax key; otherwise the
    // text says none is chosen.
    text += m_preview.mapping.itemsOf(TaxFile::TaxKey).isEmpty()
                ? QStringLiteral("（没有指定已扣税额的工资项目）")
                : QStringLiteral("，已扣税额合计%1元").arg(money(TaxFile::Preview::taxTotal(lines)));
    if (m_preview.leftOutCount() > 0)
        text += QStringLiteral("；本月没有收入不申报%1人").arg(m_preview.leftOutCount());
    if (m_preview.refused() > 0)
        text += QStringLiteral("；有问题%1行").arg(m_preview.refused());
    if (m_preview.warnings() > 0)
        text += QStringLiteral("；提示%1行").arg(m_preview.warnings());
    if (!m_preview.closed)
        text += QStringLiteral("；%1还没有结账").arg(WageMonthText(month));
    lblCheck->setText(text);
}

void TfrmGssb::btnMappingClick()
{
    const WageMonth month{edtMonth->year(), edtMonth->month()};
    const QString layoutName = cboLayout->currentText();
    if (layoutName.isEmpty()) {
        Msg::refuse(QStringLiteral("请选择文件格式"));
        return;
    }
    // The editor starts from the current mapping, which may be the unsaved proposal, and lists the
    // items of the chosen month.
    TfrmGssbMap dlg(m_db, TaxLayouts::find(m_db, layoutName), TaxFile::monthItems(m_db, month), currentMapping(), this);
    ExecModal(&dlg);
    // A name saved in the dialog is selected; otherwise the previous choice is kept if it still
    // exists. The preview is refreshed because the mapping's contents may have changed.
    fillMappings(dlg.savedName().isEmpty() ? cboMapping->currentData().toString() : dlg.savedName());
    refreshPreview();
}

void TfrmGssb::btnMakeClick()
{
    // The preview as the data is now: nothing is written from lines checked before a change.
    refreshPreview();
    if (!m_ready) {
        Msg::refuse(lblCheck->text());
        return;
    }
    if (!m_preview.problems.isEmpty()) {
        Msg::refuse(QStringLiteral("项目对应关系有误，没有生成文件：\n") + m_preview.problems.join(QLatin1Char('\n')));
        return;
    }
    const bool skipBad = chkSkipBad->isChecked();
    // Unless problem rows are to be skipped, every refused line is listed and nothing is written.
    if (m_preview.refused() > 0 && !skipBad) {
        QStringList refused;
        for (const TaxFile::Line &l : m_preview.lines)
            if (!l.leftOut && !l.error.isEmpty())
                refused << QStringLiteral("[%1]%2：%3").arg(l.wkcode, l.wkname, l.error);
        Msg::refuse(QStringLiteral("有%1行有问题，没有生成文件：\n").arg(m_preview.refused()) +
                    refused.join(QLatin1Char('\n')));
        return;
    }
    // Checks that something would actually be written under the skip choice.
    if (m_preview.written(skipBad).isEmpty()) {
        Msg::refuse(QStringLiteral("没有需要申报的员工"));
        return;
    }
    const WageMonth month = m_preview.month;
    // An unclosed month needs the clerk's consent, since the data may still change.
    if (!m_preview.closed &&
        !Msg::ask(
            QStringLiteral("%1还没有结账，工资数据还可能改变。仍要生成个税申报文件吗？").arg(WageMonthText(month))))
        return;
    QString file = Msg::saveFileName(QStringLiteral("个税申报文件"), m_preview.layout.fileName, {kXlsFilter});
    if (file.isEmpty())
        return;
    file = withXlsSuffix(file);
    QList<TaxFile::Line> lines;
    // On failure, tryOrRefuse returns false after refusing, and nothing more is said.
    if (!Msg::tryOrRefuse([&] { lines = TaxFile::write(m_db, m_preview, file, skipBad); }))
        return;
    // Refills the mapping list with the written mapping selected, since making a file stores a
    // mapping that was only proposed. Signals are blocked there, so the preview is not rebuilt.
    fillMappings(m_preview.mapping.name);
    QString said = QStringLiteral("已生成个税申报文件：%1人\n本期收入合计%2元")
                       .arg(lines.size())
                       .arg(money(TaxFile::Preview::incomeTotal(lines)));
    if (!m_preview.mapping.itemsOf(TaxFile::TaxKey).isEmpty())
        said += QStringLiteral("\n已扣税额合计%1元").arg(money(TaxFile::Preview::taxTotal(lines)));
    said += QStringLiteral("\n导入扣缴端后，请与扣缴端算出的合计核对。");
    Msg::inform(said);
}

void TfrmGssb::refreshPersons()
{
    const WageMonth month{edtMonth->year(), edtMonth->month()};
    // Today's date is passed along with the month.
    m_persons = TaxPersons::list(m_db, month, QDate::currentDate());
    // Blocking itemChanged during the fill avoids a sayChosen call per cell. It is called once at
    // the end.
    const QSignalBlocker block(gridPersons);
    gridPersons->setRowCount(int(m_persons.size()));
    const auto date = [](const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); };
    for (int r = 0; r < m_persons.size(); ++r) {
        const TaxPersons::Person &p = m_persons[r];
        const QStringList cells{p.wkcode,
                                p.wkname,
                                p.idType,
                                p.idNumber,
                                p.sex,
                                date(p.birth),
                                date(p.indate),
                                p.left ? date(p.lzdate) : QString(),
                                p.written.isValid() ? p.written.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                                    : QString(),
                                !p.error.isEmpty() ? p.error : p.warning};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Only the code column is checkable, ticked when the worker is proposed.
            if (c == 0) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(p.proposed ? Qt::Checked : Qt::Unchecked);
            }
            if (!p.error.isEmpty())
                item->setForeground(Qt::red);
            gridPersons->setItem(r, c, item);
        }
    }
    FitColumnsToContents(gridPersons);
    sayChosen();
}

void TfrmGssb::tickPersons(int how)
{
    {
        const QSignalBlocker block(gridPersons);
        for (int r = 0; r < gridPersons->rowCount(); ++r) {
            // Rows are indexed into m_persons, which relies on the grid rows matching it one to
            // one, as refreshPersons builds them.
            const bool on = how == 1 || (how == 2 && m_persons[r].proposed);
            gridPersons->item(r, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    }
    sayChosen();
}

QList<TaxPersons::Person> TfrmGssb::chosenPersons() const
{
    QList<TaxPersons::Person> chosen;
    // Bounded by both the grid and m_persons in case their counts differ.
    for (int r = 0; r < gridPersons->rowCount() && r < m_persons.size(); ++r)
        if (gridPersons->item(r, 0)->checkState() == Qt::Checked)
            chosen << m_persons[r];
    return chosen;
}

void TfrmGssb::sayChosen()
{
    const QList<TaxPersons::Person> chosen = chosenPersons();
    QString text = QStringLiteral("已选%1人").arg(chosen.size());
    if (const int n = TaxPersons::refused(chosen); n > 0)
        text += QStringLiteral("，其中有问题%1人").arg(n);
    lblPersons->setText(text);
}

void TfrmGssb::btnMakePersonsClick()
{
    const QList<TaxPersons::Person> chosen = chosenPersons();
    if (chosen.isEmpty()) {
        Msg::refuse(QStringLiteral("请选择员工"));
        return;
    }
    const bool skipBad = chkSkipBadPersons->isChecked();
    if (const int n = TaxPersons::refused(chosen); n > 0 && !skipBad) {
        QStringList refused;
        for (const TaxPersons::Person &p : chosen)
            if (!p.error.isEmpty())
                refused << QStringLiteral("[%1]%2：%3").arg(p.wkcode, p.wkname, p.error);
        Msg::refuse(QStringLiteral("有%1名员工有问题，没有生成文件：\n").arg(n) + refused.join(QLatin1Char('\n')));
        return;
    }
    if (TaxPersons::written(chosen, skipBad).isEmpty()) {
        Msg::refuse(QStringLiteral("没有可以写入文件的员工"));
        return;
    }
    // The person file always uses the fixed Persons layout, whatever layout the declaration page
    // shows.
    const TaxLayout layout = TaxLayouts::find(m_db, TaxLayouts::Persons);
    QString file = Msg::saveFileName(QStringLiteral("人员信息采集文件"), layout.fileName, {kXlsFilter});
    if (file.isEmpty())
        return;
    file = withXlsSuffix(file);
    QList<TaxPersons::Person> written;
    if (!Msg::tryOrRefuse([&] {
            written = TaxPersons::write(m_db, layout, chosen, file, skipBad, m_session.CurrentOperatorName(),
                                        QDateTime::currentDateTime());
        }))
        return;
    // Reloads the list so the 上次写入 column and the proposed ticks reflect this write. Any manual
    // ticks are reset.
    refreshPersons();
    Msg::inform(QStringLiteral("已生成人员信息采集文件：%1人").arg(written.size()));
}

// --- The mapping

TfrmGssbMap::TfrmGssbMap(QSqlDatabase db, const TaxLayout &layout, const QList<WageItem> &items,
                         const TaxFile::Mapping &start, QWidget *parent)
    : QDialog(parent), m_db(std::move(db)), m_items(items)
{
    setObjectName(QStringLiteral("frmGssbMap"));
    setWindowTitle(QStringLiteral("项目对应设置"));

    cboName = new QComboBox;
    cboName->setObjectName(QStringLiteral("cboName"));
    cboName->setEditable(true);
    // The typed name is limited to the field length of a layout name.
    cboName->lineEdit()->setMaxLength(FieldLimits::LayoutName);
    cboName->addItems(TaxFile::mappingNames(m_db));

    // One row per amount column of the layout, in layout order, with the tax key always last. Row
    // r edits m_keys[r].
    for (const TaxColumn &c : layout.columns)
        if (c.isAmount())
            m_keys << c.key();
    m_keys << TaxFile::TaxKey;
    grid = table("grid", {QStringLiteral("申报文件的列"), QStringLiteral("所取的工资项目（多项相加）")});
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setRowCount(int(m_keys.size()));
    for (int r = 0; r < m_keys.size(); ++r) {
        grid->setItem(r, 0,
                      new QTableWidgetItem(
                          m_keys[r] == TaxFile::TaxKey ? QStringLiteral("已扣税额（核对用，不写入文件）") : m_keys[r]));
        grid->setItem(r, 1, new QTableWidgetItem);
    }
    lstItems = new QListWidget;
    lstItems->setObjectName(QStringLiteral("lstItems"));
    for (const WageItem &item : m_items) {
        if (item.isText())
            continue; // a text item holds no amount
        auto *li = new QListWidgetItem(item.bracketText(), lstItems);
        li->setData(Qt::UserRole, item.fname);
        li->setFlags(li->flags() | Qt::ItemIsUserCheckable);
        li->setCheckState(Qt::Unchecked);
    }
    auto *itemsBox = new QVBoxLayout;
    itemsBox->addWidget(new QLabel(QStringLiteral("工资项目（空格键勾选）")));
    itemsBox->addWidget(lstItems, 1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(grid, 3);
    middle->addLayout(itemsBox, 2);

    btnPropose = button("btnPropose", "按名称推定", QKeySequence(Qt::ALT | Qt::Key_P));
    btnSave = button("btnSave", "保存", QKeySequence(Qt::CTRL | Qt::Key_S));
    btnDelete = button("btnDelete", "删除", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    btnClose = button("btnClose", "关闭");
    btnClose->setToolTip(QStringLiteral("关闭 (Esc)"));
    auto *nameRow = new QHBoxLayout;
    auto *nameLabel = new QLabel(QStringLiteral("对应关系名称"));
    nameLabel->setBuddy(cboName);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(cboName, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnPropose);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnClose);
    auto *layoutBox = new QVBoxLayout(this);
    layoutBox->addLayout(nameRow);
    layoutBox->addLayout(middle, 1);
    layoutBox->addLayout(buttons);
    resize(760, 600);
    InstallEnterMovesOn(this);

    connect(cboName, &QComboBox::textActivated, this, [this](const QString &name) {
        // Re-choosing the shown name does nothing. With unsaved changes, the clerk must agree
        // (default no), or the typed name is put back.
        if (name == m_mapping.name)
            return;
        if (m_modified &&
            !Msg::askDefaultNo(
                QStringLiteral("项目对应关系“%1”已修改，不保存就换成“%2”吗？").arg(m_mapping.name, name))) {
            cboName->setCurrentText(m_mapping.name);
            return;
        }
        // A mapping that cannot be read is refused, and the shown one stays.
        Msg::tryOrRefuse([&] { showMapping(TaxFile::mapping(m_db, name)); });
    });
    connect(grid, &QTableWidget::currentCellChanged, this, [this](int row) { showRow(row); });
    connect(lstItems, &QListWidget::itemChanged, this, [this] { itemToggled(); });
    connect(btnPropose, &QPushButton::clicked, this, [this] {
        // The proposal keeps the typed name and is marked modified after showMapping, since
        // showMapping clears the flag.
        TaxFile::Mapping proposed = TaxFile::proposedMapping(m_items);
        proposed.name = cboName->currentText().trimmed();
        showMapping(proposed);
        m_modified = true;
    });
    ConnectGuarded(btnSave, &QPushButton::clicked, this, &TfrmGssbMap::btnSaveClick);
    ConnectGuarded(btnDelete, &QPushButton::clicked, this, &TfrmGssbMap::btnDeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmGssbMap::reject);

    showMapping(start);
    // A mapping never stored (the proposal) is a change to be saved.
    m_modified = !TaxFile::mappingExists(m_db, start.name);
    // Selecting row 0 makes the item list show the first key's items.
    grid->setCurrentCell(0, 1);
}

QString TfrmGssbMap::keyOfRow(int row) const
{
    // Returns an empty key for row -1 (no current cell) or any row out of range.
    return row >= 0 && row < m_keys.size() ? m_keys[row] : QString();
}

QString TfrmGssbMap::itemsText(const QStringList &fnames) const
{
    QStringList parts;
    for (const QString &fname : fnames) {
        // A code that matches no item is shown as the code itself. For example, ["f3","f9"] with
        // no f9 gives f3's bracket text, then " + f9".
        QString text = fname;
        for (const WageItem &item : m_items)
            if (SameCode(item.fname, fname))
                text = item.isText() ? item.bracketText() + QStringLiteral("（文本型，不能用）") : item.bracketText();
        parts << text;
    }
    return parts.join(QStringLiteral(" + "));
}

void TfrmGssbMap::showMapping(const TaxFile::Mapping &mapping)
{
    m_mapping = mapping;
    // m_read holds the stored copy of the same name, for btnSaveClick to pass on. It stays empty
    // when nothing of that name is stored.
    m_read.reset();
    if (TaxFile::mappingExists(m_db, mapping.name))
        m_read = TaxFile::mapping(m_db, mapping.name);
    cboName->setCurrentText(mapping.name);
    for (int r = 0; r < m_keys.size(); ++r)
        grid->item(r, 1)->setText(itemsText(mapping.itemsOf(m_keys[r])));
    FitColumnsToContents(grid);
    m_modified = false;
    showRow(grid->currentRow());
}

void TfrmGssbMap::showRow(int row)
{
    const QStringList chosen = m_mapping.itemsOf(keyOfRow(row));
    // m_filling makes itemToggled ignore the itemChanged signals that setCheckState raises here.
    m_filling = true;
    for (int i = 0; i < lstItems->count(); ++i) {
        QListWidgetItem *li = lstItems->item(i);
        const QString fname = li->data(Qt::UserRole).toString();
        const bool on = std::any_of(chosen.begin(), chosen.end(), [&](const QString &c) { return SameCode(c, fname); });
        li->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        // With no current row, every item is disabled, so there is no key for a tick to go to.
        li->setFlags(row >= 0 ? li->flags() | Qt::ItemIsEnabled : li->flags() & ~Qt::ItemIsEnabled);
    }
    m_filling = false;
}

void TfrmGssbMap::itemToggled()
{
    const QString key = keyOfRow(grid->currentRow());
    if (m_filling || key.isEmpty())
        return;
    // Items the list does not show (text items, items of other months) stay as they were.
    QStringList chosen;
    // Codes the list does not show are kept first, then the ticked ones follow in list order. For
    // example, [f20,f3] with f20 unlisted, after ticking f5, becomes [f20,f3,f5].
    for (const QString &fname : m_mapping.itemsOf(key)) {
        bool listed = false;
        for (int i = 0; i < lstItems->count(); ++i)
            listed = listed || SameCode(lstItems->item(i)->data(Qt::UserRole).toString(), fname);
        if (!listed)
            chosen << fname;
    }
    for (int i = 0; i < lstItems->count(); ++i)
        if (lstItems->item(i)->checkState() == Qt::Checked)
            chosen << lstItems->item(i)->data(Qt::UserRole).toString();
    // A key with no items is removed from the map instead of being kept with an empty list.
    if (chosen.isEmpty())
        m_mapping.items.remove(key);
    else
        m_mapping.items[key] = chosen;
    grid->item(grid->currentRow(), 1)->setText(itemsText(chosen));
    m_modified = true;
}

void TfrmGssbMap::btnSaveClick()
{
    TaxFile::Mapping m = m_mapping;
    m.name = cboName->currentText().trimmed();
    // Saved over the one read when the name is its own; another stored mapping of the name
    // typed is replaced only when the clerk says so.
    std::optional<TaxFile::Mapping> read;
    // The version read is passed only when saving under its own name. A different stored name
    // needs the clerk's consent, and a new name is saved with no read version.
    if (m_read && m_read->name == m.name)
        read = m_read;
    else if (TaxFile::mappingExists(m_db, m.name) &&
             !Msg::askDefaultNo(QStringLiteral("已有名为“%1”的项目对应关系，要用现在的设置替换它吗？").arg(m.name)))
        return;
    if (!Msg::tryOrRefuse([&] { TaxFile::saveMapping(m_db, m, read); }))
        return;
    m_mapping = m;
    m_read = m;
    // m_saved is the name btnMappingClick selects once the dialog closes.
    m_saved = m.name;
    m_modified = false;
    if (cboName->findText(m.name) < 0)
        cboName->addItem(m.name);
    cboName->setCurrentText(m.name);
    Msg::inform(QStringLiteral("项目对应关系“%1”已保存").arg(m.name));
}

void TfrmGssbMap::btnDeleteClick()
{
    const QString name = cboName->currentText().trimmed();
    // Only names listed in the combo can be deleted; a name that is only typed is ignored.
    if (name.isEmpty() || cboName->findText(name) < 0)
        return;
    if (!Msg::ask(QStringLiteral("确定要删除项目对应关系“%1”吗？").arg(name)))
        return;
    TaxFile::removeMapping(m_db, name);
    cboName->removeItem(cboName->findText(name));
    // Forgets the read version and the saved name when they refer to the deleted mapping. The grid
    // still shows its items.
    if (m_read && m_read->name == name)
        m_read.reset();
    if (m_saved == name)
        m_saved.clear();
    m_modified = false; // nothing left to keep
}

void TfrmGssbMap::reject()
{
    // Esc reaches this override too, so unsaved changes are asked about there as well, with "no"
    // as the default.
    if (m_modified && !Msg::askDefaultNo(QStringLiteral("项目对应关系已修改，不保存就关闭吗？")))
        return;
    QDialog::reject();
}

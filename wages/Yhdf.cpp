/*
 * Two dialogs for the bank transfer file. TfrmYhdf keeps a BankFile::Preview for the chosen month
 * and amount item. A month change refills the items, an item change rebuilds the preview, and
 * m_ready tells whether the preview may be written. btnMakeClick rebuilds the preview, then passes
 * a chain of refusals and questions, then asks for a file name. BankFile::write gets the preview,
 * layout and skip flag, and the report uses the lines it returns. TfrmYhdfLayout edits one layout,
 * keeping each column's field and fixed text in its list items' data. savedName tells the opener
 * which layout to select.
 */
#include "wages/Yhdf.h"

#include "shell/ColumnFit.h"
#include "shell/Application.h"
#include "shell/EnterMovesOn.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/ClosedMonths.h"
#include "store/FieldLimits.h"
#include "store/MonthVersion.h"
#include "store/Session.h"
#include "wages/MonthPicker.h"
#include "wages/WageSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QPushButton *button(const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromLatin1(name));
    // With auto-default off, a focused button does not become the dialog's default, which leaves
    // Enter to InstallEnterMovesOn.
    b->setAutoDefault(false);
    return b;
}

QString money(double v)
{
    // Fixed two decimals with no grouping: 1234.5 becomes "1234.50".
    return QString::number(v, 'f', 2);
}

} // namespace

TfrmYhdf::TfrmYhdf(Session &session, QWidget *parent) : QDialog(parent), m_db(session.database())
{
    setObjectName(QStringLiteral("frmYhdf"));
    setWindowTitle(QStringLiteral("银行代发文件"));

    const WageMonth latest = LatestWageMonth(m_db, session.BusinessDate());
    edtMonth = new MonthPicker(QStringLiteral("edtMonth"), QDate(latest.year, latest.month, 1));
    cboItem = new QComboBox;
    cboItem->setObjectName(QStringLiteral("cboItem"));
    cboLayout = new QComboBox;
    cboLayout->setObjectName(QStringLiteral("cboLayout"));
    btnLayout = button("btnLayout", "格式设置...");
    auto *layoutRow = new QHBoxLayout;
    layoutRow->addWidget(cboLayout, 1);
    layoutRow->addWidget(btnLayout);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("工资月份"), edtMonth);
    form->addRow(QStringLiteral("金额项目"), cboItem);
    form->addRow(QStringLiteral("文件格式"), layoutRow);

    // Column 4 holds the amount, which refreshPreview right-aligns.
    grid = new QTableWidget(0, 6);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels({QStringLiteral("员工代码"), QStringLiteral("姓名"), QStringLiteral("部门"),
                                     QStringLiteral("银行帐号"), QStringLiteral("金额"), QStringLiteral("检查")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setTabKeyNavigation(false); // Tab goes on to the buttons; the arrows move in the list
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);

    lblCheck = new QLabel;
    lblCheck->setObjectName(QStringLiteral("lblCheck"));
    lblCheck->setWordWrap(true);
    chkSkipBad = new QCheckBox(QStringLiteral("跳过有问题的行"));
    chkSkipBad->setObjectName(QStringLiteral("chkSkipBad"));
    btnMake = button("btnMake", "生成");
    btnCancel = button("btnCancel", "关闭");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkSkipBad);
    buttons->addStretch();
    buttons->addWidget(btnMake);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(grid, 1);
    layout->addWidget(lblCheck);
    layout->addLayout(buttons);
    resize(720, 480);
    InstallEnterMovesOn(this);

    // The layouts are filled before the items, because fillItems ends in refreshPreview.
    fillLayouts(BankFile::DefaultLayout);
    fillItems();
    // Amount items are read per month, so a new month refills the list. The previous item stays
    // selected when the new month still has it.
    connect(edtMonth, &QDateEdit::dateChanged, this, [this] {
        fillItems();
    });
    connect(cboItem, &QComboBox::currentIndexChanged, this, [this] { refreshPreview(); });
    ConnectGuarded(btnLayout, &QPushButton::clicked, this, &TfrmYhdf::btnLayoutClick);
    ConnectGuarded(btnMake, &QPushButton::clicked, this, &TfrmYhdf::btnMakeClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    refreshPreview();
}

void TfrmYhdf::fillItems()
{
    const WageMonth month{edtMonth->year(), edtMonth->month()};
    const QString previous = cboItem->currentData().toString();
    const QList<WageItem> items = BankFile::amountItems(m_db, month);
    // On the first fill there is no previous item, so the one BankFile::lastItem gives is
    // proposed.
    const QString wanted = BankFile::proposedItem(items, previous.isEmpty() ? BankFile::lastItem(m_db) : previous);
    // With signals blocked, clearing and refilling do not fire currentIndexChanged for each step.
    // refreshPreview runs once at the end instead.
    const QSignalBlocker block(cboItem);
    cboItem->clear();
    for (const WageItem &item : items) {
        cboItem->addItem(item.xmname, item.fname);
        if (item.fname == wanted)
            cboItem->setCurrentIndex(cboItem->count() - 1);
    }
    refreshPreview();
}

void TfrmYhdf::fillLayouts(const QString &select)
{
    cboLayout->clear();
    for (const BankFile::Layout &l : BankFile::layouts(m_db)) {
        cboLayout->addItem(l.name);
        // The same rule applies here: without a match, the first layout stays current.
        if (l.name == select)
            cboLayout->setCurrentIndex(cboLayout->count() - 1);
    }
}

void TfrmYhdf::refreshPreview()
{
    // Not-ready is set first, so every early return below leaves the dialog unable to write.
    m_ready = false;
    grid->setRowCount(0);
    const WageMonth month{edtMonth->year(), edtMonth->month()};
    const QString fname = cboItem->currentData().toString();
    // The checks run in order: a month with no data, then no item chosen, then the preparation's
    // own refusal. Each sets the label and returns.
    if (!WageMonthExists(m_db, month)) {
        lblCheck->setText(WageSheet::noDataText(month));
        return;
    }
    if (fname.isEmpty()) {
        lblCheck->setText(QStringLiteral("请选择金额项目"));
        return;
    }
    try {
        m_preview = BankFile::prepare(m_db, month, fname);
    } catch (const DbError &) {
        throw;
    } catch (const AppError &e) {
        lblCheck->setText(e.message());
        return;
    }
    m_ready = true;
    grid->setRowCount(int(m_preview.lines.size()));
    for (int r = 0; r < m_preview.lines.size(); ++r) {
        const BankFile::Line &l = m_preview.lines[r];
        // The check cell shows left-out first, then the error, then the warning.
        QString check = l.leftOut ? QStringLiteral("不发放") : !l.error.isEmpty() ? l.error : l.warning;
        const QStringList cells{l.wkcode, l.wkname, l.bmname, l.account,
                                l.amount ? money(*l.amount) : QString(), check};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c == 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Only error lines that are still to be paid are shown in red.
            if (!l.leftOut && !l.error.isEmpty())
                item->setForeground(Qt::red);
            grid->setItem(r, c, item);
        }
    }
    FitColumnsToContents(grid);
    // The count and sum are what paid gives with the skip flag set. That is the same call
    // btnMakeClick makes when 跳过有问题的行 is ticked.
    const QList<BankFile::Line> paid = m_preview.paid(true);
    QString text = QStringLiteral("可发放%1人，合计%2元").arg(paid.size()).arg(money(BankFile::Preview::total(paid)));
    if (m_preview.refused() > 0)
        text += QStringLiteral("；有问题%1行").arg(m_preview.refused());
    if (m_preview.warnings() > 0)
        text += QStringLiteral("；提示%1行").arg(m_preview.warnings());
    if (m_preview.leftOutCount() > 0)
        text += QStringLiteral("；金额为空、零或负数不发放%1行").arg(m_preview.leftOutCount());
    if (!m_preview.closed)
        text += QStringLiteral("；%1还没有结账").arg(WageMonthText(month));
    if (m_preview.freshness != MonthVersion::Freshness::Current)
        text += QStringLiteral("；") + MonthVersion::freshnessHint(m_preview.freshness);
    lblCheck->setText(text);
}

void TfrmYhdf::btnLayoutClick()
{
    TfrmYhdfLayout dlg(m_db, cboLayout->currentText(), this);
    ExecModal(&dlg);
    // The layouts are reloaded after the dialog. The saved name is selected, else the one shown
    // before. If that one was deleted, the first layout becomes current.
    fillLayouts(dlg.savedName().isEmpty() ? cboLayout->currentText() : dlg.savedName());
}

void TfrmYhdf::btnMakeClick()
{
    // The preview as the data is now: nothing is written from lines checked before a change.
    refreshPreview();
    // When not ready, the label already holds the reason refreshPreview set.
    if (!m_ready) {
        Msg::refuse(lblCheck->text());
        return;
    }
    if (cboLayout->currentText().isEmpty()) {
        Msg::refuse(QStringLiteral("请选择文件格式"));
        return;
    }
    const bool skipBad = chkSkipBad->isChecked();
    // Problem lines stop the file unless the box is ticked. The refusal lists every reason.
    if (m_preview.refused() > 0 && !skipBad) {
        Msg::refuse(QStringLiteral("有%1行有问题，没有生成文件：\n").arg(m_preview.refused()) +
                    m_preview.reasons().join(QLatin1Char('\n')));
        return;
    }
    if (m_preview.paid(skipBad).isEmpty()) {
        Msg::refuse(QStringLiteral("没有可发放的工资"));
        return;
    }
    const WageMonth month = m_preview.month;
    // Figures the month's piece-work has left behind are not paid without a word.
    if (m_preview.freshness != MonthVersion::Freshness::Current &&
        !Msg::ask(MonthVersion::staleQuestion(month, m_preview.freshness, QStringLiteral("生成代发文件")),
                  Msg::Default::No))
        return;
    if (!m_preview.closed &&
        !Msg::ask(QStringLiteral("%1还没有结账，工资数据还可能改变。仍要生成代发文件吗？").arg(WageMonthText(month))))
        return;
    // The layout is read again from the database by name, so a layout saved meanwhile is the one
    // used.
    const BankFile::Layout layout = BankFile::layout(m_db, cboLayout->currentText());
    const QString suffix = BankFile::fileSuffix(layout.fileType);
    // The proposed name is year, zero-padded month and the layout's suffix. March 2015 gives
    // "代发工资201503." followed by the suffix. Any "(." in the type text becomes "(*." so the dialog
    // filter matches by wildcard.
    QString file = Msg::saveFileName(
        QStringLiteral("银行代发文件"),
        QStringLiteral("代发工资%1%2.%3").arg(month.year).arg(month.month, 2, 10, QLatin1Char('0')).arg(suffix),
        {BankFile::fileTypeText(layout.fileType).replace(QStringLiteral("(."), QStringLiteral("(*."))});
    if (file.isEmpty())
        return;
    // A name typed without an extension gets the layout's; another extension is refused (write).
    if (QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + suffix;
    QList<BankFile::Line> lines;
    // tryOrRefuse reports a failure and returns false. The message uses the lines write returns,
    // not the preview's count.
    if (!Msg::tryOrRefuse([&] { lines = BankFile::write(m_db, m_preview, layout, file, skipBad); }))
        return;
    Msg::inform(QStringLiteral("已生成银行代发文件：%1人，合计%2元").arg(lines.size()).arg(money(BankFile::Preview::total(lines))));
}

// --- Layouts

TfrmYhdfLayout::TfrmYhdfLayout(QSqlDatabase db, const QString &name, QWidget *parent)
    : QDialog(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("frmYhdfLayout"));
    setWindowTitle(QStringLiteral("代发文件格式"));

    cboName = new QComboBox;
    cboName->setObjectName(QStringLiteral("cboName"));
    // An editable name box lets a new name be typed. A layout is loaded only when a name is
    // activated.
    cboName->setEditable(true);
    cboName->lineEdit()->setMaxLength(FieldLimits::LayoutName);
    for (const BankFile::Layout &l : BankFile::layouts(m_db))
        cboName->addItem(l.name);

    lstColumns = new QListWidget;
    lstColumns->setObjectName(QStringLiteral("lstColumns"));
    cboField = new QComboBox;
    cboField->setObjectName(QStringLiteral("cboField"));
    // Each entry carries int(field) as its data. btnAdd casts it back.
    for (const BankFile::Field f : BankFile::allFields())
        cboField->addItem(BankFile::fieldTitle(f), int(f));
    edtText = new QLineEdit;
    edtText->setObjectName(QStringLiteral("edtText"));
    edtText->setMaxLength(FieldLimits::LayoutText);
    edtText->setPlaceholderText(QStringLiteral("固定文字"));
    btnAdd = button("btnAdd", "加入");
    btnUp = button("btnUp", "上移");
    btnDown = button("btnDown", "下移");
    btnRemove = button("btnRemove", "移除");
    chkTitleRow = new QCheckBox(QStringLiteral("第一行为标题"));
    chkTitleRow->setObjectName(QStringLiteral("chkTitleRow"));
    chkTotals = new QCheckBox(QStringLiteral("最后一行为合计（人数、金额）"));
    chkTotals->setObjectName(QStringLiteral("chkTotals"));
    cboFileType = new QComboBox;
    cboFileType->setObjectName(QStringLiteral("cboFileType"));
    for (const BankFile::FileType t : BankFile::allFileTypes())
        cboFileType->addItem(BankFile::fileTypeText(t), int(t));
    btnSave = button("btnSave", "保存");
    btnDelete = button("btnDelete", "删除");
    btnClose = button("btnClose", "关闭");

    auto *addRow = new QHBoxLayout;
    addRow->addWidget(cboField);
    addRow->addWidget(edtText, 1);
    addRow->addWidget(btnAdd);
    auto *moveRow = new QHBoxLayout;
    moveRow->addWidget(btnUp);
    moveRow->addWidget(btnDown);
    moveRow->addWidget(btnRemove);
    moveRow->addStretch();
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("格式名称"), cboName);
    form->addRow(QStringLiteral("各列"), lstColumns);
    form->addRow(QString(), moveRow);
    form->addRow(QStringLiteral("加入列"), addRow);
    form->addRow(QString(), chkTitleRow);
    form->addRow(QString(), chkTotals);
    form->addRow(QStringLiteral("文件类型"), cboFileType);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    InstallEnterMovesOn(this);

    connect(cboName, &QComboBox::textActivated, this, [this](const QString &n) {
        Msg::tryOrRefuse([&] { show(BankFile::layout(m_db, n)); });
    });
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        const auto f = BankFile::Field(cboField->currentData().toInt());
        // Only a fixed-text column needs text. Other fields store an empty text.
        if (f == BankFile::Field::Text && edtText->text().isEmpty()) {
            Msg::refuse(QStringLiteral("请输入固定文字"));
            return;
        }
        addColumn({f, f == BankFile::Field::Text ? edtText->text() : QString()});
    });
    // With no current row, takeItem returns null, and deleting null does nothing.
    connect(btnRemove, &QPushButton::clicked, this, [this] { delete lstColumns->takeItem(lstColumns->currentRow()); });
    const auto move = [this](int by) {
        const int row = lstColumns->currentRow();
        // The move is ignored when nothing is selected or the target row would fall outside the
        // list.
        if (row < 0 || row + by < 0 || row + by >= lstColumns->count())
            return;
        // Taking the item and inserting it again keeps its data roles, so the moved column saves
        // unchanged.
        QListWidgetItem *item = lstColumns->takeItem(row);
        lstColumns->insertItem(row + by, item);
        lstColumns->setCurrentRow(row + by);
    };
    connect(btnUp, &QPushButton::clicked, this, [move] { move(-1); });
    connect(btnDown, &QPushButton::clicked, this, [move] { move(1); });
    ConnectGuarded(btnSave, &QPushButton::clicked, this, &TfrmYhdfLayout::btnSaveClick);
    ConnectGuarded(btnDelete, &QPushButton::clicked, this, &TfrmYhdfLayout::btnDeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    cboName->setCurrentText(name);
    // An empty name loads the default layout. If loading fails, the refusal is shown and the
    // fields stay as built.
    Msg::tryOrRefuse([&] { show(BankFile::layout(m_db, name.isEmpty() ? BankFile::DefaultLayout : name)); });
}

void TfrmYhdfLayout::addColumn(const BankFile::Column &c)
{
    auto *item = new QListWidgetItem(c.field == BankFile::Field::Text
                                         ? QStringLiteral("%1：%2").arg(BankFile::fieldTitle(c.field), c.text)
                                         : BankFile::fieldTitle(c.field));
    // btnSaveClick reads these two roles back, the field first and its fixed text second.
    item->setData(Qt::UserRole, int(c.field));
    item->setData(Qt::UserRole + 1, c.text);
    lstColumns->addItem(item);
    lstColumns->setCurrentItem(item);
}

void TfrmYhdfLayout::show(const BankFile::Layout &l)
{
    cboName->setCurrentText(l.name);
    lstColumns->clear();
    for (const BankFile::Column &c : l.columns)
        addColumn(c);
    chkTitleRow->setChecked(l.titleRow);
    chkTotals->setChecked(l.totals);
    // findData gives -1 for a file type not in the list, which leaves the combo with no selection.
    cboFileType->setCurrentIndex(cboFileType->findData(int(l.fileType)));
}

void TfrmYhdfLayout::btnSaveClick()
{
    BankFile::Layout l;
    // The name is trimmed, so a name with blanks around it saves under the trimmed one.
    l.name = cboName->currentText().trimmed();
    for (int i = 0; i < lstColumns->count(); ++i)
        l.columns.append({BankFile::Field(lstColumns->item(i)->data(Qt::UserRole).toInt()),
                          lstColumns->item(i)->data(Qt::UserRole + 1).toString()});
    l.titleRow = chkTitleRow->isChecked();
    l.totals = chkTotals->isChecked();
    l.fileType = BankFile::FileType(cboFileType->currentData().toInt());
    // A refused save leaves m_saved and the name list as they were.
    if (!Msg::tryOrRefuse([&] { BankFile::saveLayout(m_db, l); }))
        return;
    m_saved = l.name;
    if (cboName->findText(l.name) < 0)
        cboName->addItem(l.name);
    Msg::inform(QStringLiteral("格式“%1”已保存").arg(l.name));
}

void TfrmYhdfLayout::btnDeleteClick()
{
    const QString name = cboName->currentText().trimmed();
    // Only names already in the list can be deleted. A name typed but never saved does nothing.
    if (name.isEmpty() || cboName->findText(name) < 0)
        return;
    if (!Msg::ask(QStringLiteral("确定要删除格式“%1”吗？").arg(name), Msg::Default::No))
        return;
    BankFile::removeLayout(m_db, name);
    cboName->removeItem(cboName->findText(name));
    // Clearing m_saved makes btnLayoutClick fall back to the name that was shown, not the deleted
    // one.
    if (m_saved == name)
        m_saved.clear();
}

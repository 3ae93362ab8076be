/*
 * Runs the dialog that edits the two income tax tables in two grids, each backed by its own
 * TaxBandsModel holding the bands. The constructor reads the stored tables into m_stored and shows
 * them. The add, delete and default buttons change only the models. A focus-change connection
 * keeps m_lastGrid on the grid last used, so the buttons, which never take focus, act on it.
 * Saving commits any open cell editor, refuses with TaxRates::check, asks about warnings, stores
 * with TaxRates::save and then accepts. Esc, the cancel button and the close box all go through
 * cancelAllowed, which compares the grids with m_stored.
 */
#include "wages/TaxRate.h"

#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/DialogParts.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/GridModel.h"
#include "store/MyFun.h"
#include "store/Session.h"
#include "wages/TaxRates.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

// One table's bands as the grid shows and edits them: 级数 (the band's place), 上限, 税率(%),
// 速算扣除数. A typed value must be a plain number of at most 15 significant digits; whether
// the table as a whole can be taxed with is decided on saving.
class TaxBandsModel : public GridModel {
public:
    // Column keys js, sx, rate and kcs match the taxrate columns that TaxRates saves. Column 0 is
    // read-only and computed from the row, so it needs no storage.
    explicit TaxBandsModel(QObject *parent) : GridModel(parent)
    {
        QList<GridColumn> columns;
        GridColumn grade(QStringLiteral("js"), QStringLiteral("级数"), 44, QStringLiteral("0"));
        grade.readOnly = true;
        grade.background = QColor(0xFF, 0xFF, 0xE1);
        grade.alignment = Qt::AlignCenter;
        columns << grade << GridColumn(QStringLiteral("sx"), QStringLiteral("上限"), 100, QStringLiteral("0.##"))
                << GridColumn(QStringLiteral("rate"), QStringLiteral("税率(%)"), 70, QStringLiteral("0.##"))
                << GridColumn(QStringLiteral("kcs"), QStringLiteral("速算扣除数"), 100, QStringLiteral("0.##"));
        setColumns(columns);
        setEditable(true);
    }

    const QList<TaxBand> &bands() const { return m_bands; }
    void setBands(const QList<TaxBand> &bands)
    {
        // A full reset, because the number of bands may change.
        beginResetModel();
        m_bands = bands;
        endResetModel();
        dataTouched();
    }
    void insertBand(int at)
    {
        // at may equal rowCount() to append; the new band is an empty TaxBand{}.
        beginInsertRows(QModelIndex(), at, at);
        m_bands.insert(at, TaxBand{});
        endInsertRows();
        // The numbers of the bands after it move on.
        emit dataChanged(index(at, 0), index(rowCount() - 1, 0));
        dataTouched();
    }
    void removeBand(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        m_bands.removeAt(row);
        endRemoveRows();
        // When the last row is removed, no later row needs renumbering, and index(row, 0) would be
        // past the end.
        if (row < rowCount())
            emit dataChanged(index(row, 0), index(rowCount() - 1, 0));
        dataTouched();
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_bands.size());
    }
    QVariant rawValue(int row, int column) const override
    {
        const TaxBand &b = m_bands[row];
        switch (column) {
        case 0:
            // The band number is the row plus one, so inserting or removing a band never leaves a
            // stale number.
            return row + 1;
        case 1:
            // An open band (no bound) shows as an empty cell.
            return b.upper ? QVariant(*b.upper) : QVariant();
        case 2:
            return b.rate;
        default:
            return b.deduction;
        }
    }
    bool isNumeric(int) const override { return true; }

protected:
    bool canEdit(int, int column) const override { return column > 0; }
    // Checks run in order: parsable and finite, significant digits, then magnitude. Each failure
    // throws CellRefusal and leaves the band as it was.
    bool setCellValue(int row, int column, const QVariant &value) override
    {
        const QString text = value.toString().trimmed();
        TaxBand &b = m_bands[row];
        // Only 上限 may be cleared, which makes the band open; an empty rate or deduction is
        // refused.
        if (text.isEmpty()) {
            if (column != 1)
                throw CellRefusal(QStringLiteral("%1不能为空").arg(this->column(column).title));
            b.upper.reset(); // only the last band is open: checked on saving
        } else {
            const int digits = SignificantDigits(text);
            bool ok = digits >= 0;
            // QLocale::c() parses with a dot as the decimal sign, whatever the user's locale is.
            const double v = ok ? QLocale::c().toDouble(text, &ok) : 0;
            if (!ok || !std::isfinite(v))
                throw CellRefusal(QStringLiteral("“%1”不是有效的数值。").arg(text));
            if (digits > kMaxSignificantDigits)
                throw CellRefusal(
                    QStringLiteral("%1最多%2位有效数字").arg(this->column(column).title).arg(kMaxSignificantDigits));
            if (std::fabs(v) > kLargestAmount)
                throw CellRefusal(QStringLiteral("%1超出范围").arg(this->column(column).title));
            (column == 1 ? b.upper.emplace() : column == 2 ? b.rate : b.deduction) = v;
        }
        emit dataChanged(index(row, column), index(row, column));
        dataTouched();
        return true;
    }

private:
    QList<TaxBand> m_bands;
};

namespace {

// Creates an editable grid over the model, with a fixed minimum height and a minimum width that
// fits every column.
DataGrid *bandsGrid(TaxBandsModel *model, const QString &name)
{
    auto *grid = new DataGrid;
    grid->setObjectName(name);
    grid->setGridModel(model);
    grid->setEditable(true);
    grid->setMinimumHeight(230);
    // Every column whole, with room for a scroll bar.
    int width = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width() + 4;
    for (const GridColumn &c : model->columns())
        width += c.width;
    grid->setMinimumWidth(width);
    return grid;
}

QGroupBox *titled(const QString &title, QWidget *content)
{
    // The group box takes the content into its layout and so becomes the content's parent.
    auto *box = new QGroupBox(title);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

} // namespace

// The models are children of the dialog and exist before the grids that show them.
TfrmTaxRate::TfrmTaxRate(Session &session, QWidget *parent)
    : QDialog(parent), m_db(session.database()), m_cumulative(new TaxBandsModel(this)),
      m_bonus(new TaxBandsModel(this))
{
    setObjectName(QStringLiteral("frmTaxRate"));
    setWindowTitle(QStringLiteral("个人所得税税率表"));

    gridCumulative = bandsGrid(m_cumulative, QStringLiteral("gridCumulative"));
    gridBonus = bandsGrid(m_bonus, QStringLiteral("gridBonus"));
    // The buttons act on the cumulative grid until focus first moves.
    m_lastGrid = gridCumulative;
    auto *tables = new QHBoxLayout;
    tables->setSpacing(12);
    tables->addWidget(titled(TaxRates::cumulativeName(), gridCumulative));
    tables->addWidget(titled(TaxRates::bonusName(), gridBonus));

    auto *hint = new QLabel(QStringLiteral("上限含本数，最后一级不设上限；税额 = 收入 × 税率 − 速算扣除数。"
                                           "全年一次性奖金按奖金除以12后的数额在月度税率表中确定级数。"));
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);

    btnAdd = new QPushButton(QStringLiteral("增加一级"));
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDelete = new QPushButton(QStringLiteral("删除一级"));
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDefault = new QPushButton(QStringLiteral("恢复默认"));
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    auto *edit = new QHBoxLayout;
    for (QPushButton *b : {btnAdd, btnDelete, btnDefault}) {
        // Neither button becomes the dialog's default, so Enter in a cell never presses one.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus); // they act on the grid in use, which keeps the focus
        edit->addWidget(b);
    }
    edit->addStretch(1);

    auto *body = new QVBoxLayout;
    body->setSpacing(10);
    body->addLayout(tables);
    body->addWidget(hint);
    body->addLayout(edit);
    DialogParts::finish(this, nullptr, body,
                        DialogParts::buttonRow(&btnYes, QStringLiteral("btnYes"), QStringLiteral("保存"), &btnCancel,
                                               QStringLiteral("btnCancel"), QStringLiteral("取消")),
                        0);

    // Watches focus across the whole application. Focus moving into a grid, or into a widget
    // inside it such as a cell editor, makes that grid current. Focus going anywhere else leaves
    // m_lastGrid as it was.
    m_followFocus = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        for (DataGrid *grid : {gridCumulative, gridBonus})
            if (now && (now == grid || grid->isAncestorOf(now)))
                m_lastGrid = grid;
    });
    ConnectGuarded(btnAdd, &QPushButton::clicked, this, &TfrmTaxRate::btnAddClick);
    ConnectGuarded(btnDelete, &QPushButton::clicked, this, &TfrmTaxRate::btnDeleteClick);
    ConnectGuarded(btnDefault, &QPushButton::clicked, this, &TfrmTaxRate::btnDefaultClick);
    ConnectGuarded(btnYes, &QPushButton::clicked, this, &TfrmTaxRate::btnYesClick);
    // Cancel goes through cancelAllowed, so unsaved changes are asked about before the window
    // closes.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (cancelAllowed())
            reject();
    });

    // If reading fails inside Guarded, the models stay empty and m_stored keeps its default.
    Guarded([&] {
        m_stored = TaxRates::read(m_db);
        showTables(m_stored);
    });
    gridCumulative->setFocus();
}

TfrmTaxRate::~TfrmTaxRate()
{
    // The focus moves while the widgets go: this window no longer follows it.
    disconnect(m_followFocus);
}

void TfrmTaxRate::showTables(const TaxTables &tables)
{
    m_cumulative->setBands(tables.cumulative.bands);
    m_bonus->setBands(tables.bonus.bands);
    // The current cell goes on 上限 of the first band rather than on the read-only number; an empty
    // table gets no current cell.
    for (DataGrid *grid : {gridCumulative, gridBonus})
        if (grid->model()->rowCount() > 0)
            grid->setCurrentIndex(grid->model()->index(0, 1));
}

TaxTables TfrmTaxRate::tables() const
{
    TaxTables t;
    t.cumulative.bands = m_cumulative->bands();
    t.bonus.bands = m_bonus->bands();
    return t;
}

bool TfrmTaxRate::modified() const
{
    // hasTypedText catches text still in an open editor, which is not in the models yet; otherwise
    // the tables are compared with what was read.
    return gridCumulative->hasTypedText() || gridBonus->hasTypedText() || tables() != m_stored;
}

bool TfrmTaxRate::cancelAllowed()
{
    if (!modified())
        return true;
    // Answering yes tries to save. Returning false keeps the window open: a successful btnYesClick
    // already accepts it, and a failed one must leave the changes in place.
    return Msg::closeAfterSaveQuestion([&] {
        Guarded([&] { btnYesClick(); });
        return false; // a save closes the dialog itself
    });
}

void TfrmTaxRate::keyPressEvent(QKeyEvent *event)
{
    // Esc that the grid did not take (it first cancels what is being typed into a cell).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (cancelAllowed())
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmTaxRate::closeEvent(QCloseEvent *event)
{
    // Only a visible window asks; closing a hidden dialog passes without a question.
    if (isVisible() && !cancelAllowed()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

DataGrid *TfrmTaxRate::currentGrid() const
{
    return m_lastGrid;
}

// The editor is committed first, so a refused value stops the insert. Without a current cell the
// band goes at the end: with 7 bands, current is 6 and the new band becomes row 7.
void TfrmTaxRate::btnAddClick()
{
    DataGrid *grid = currentGrid();
    if (!grid->commitEditor())
        return;
    auto *model = grid == gridCumulative ? m_cumulative : m_bonus;
    const int current = grid->currentIndex().isValid() ? grid->currentIndex().row() : model->rowCount() - 1;
    const int at = current + 1;
    model->insertBand(at);
    grid->setCurrentIndex(model->index(at, 1));
    grid->setFocus();
}

// The current row keeps its place, or moves up to the new last band. Removing row 6 of 7 leaves
// rowCount 6 and current row min(6, 5) = 5.
void TfrmTaxRate::btnDeleteClick()
{
    DataGrid *grid = currentGrid();
    if (!grid->currentIndex().isValid())
        return;
    auto *model = grid == gridCumulative ? m_cumulative : m_bonus;
    const QModelIndex current = grid->currentIndex();
    model->removeBand(current.row());
    if (model->rowCount() > 0)
        grid->setCurrentIndex(model->index(std::min(current.row(), model->rowCount() - 1), current.column()));
    grid->setFocus();
}

void TfrmTaxRate::btnDefaultClick()
{
    // Only the models change. m_stored is kept, so closing afterwards counts as a change and is
    // asked about.
    if (!Msg::ask(QStringLiteral("要把两张税率表恢复为程序自带的税率吗？（保存后才生效）"), Msg::Default::No))
        return;
    showTables(TaxTables::delivered());
}

void TfrmTaxRate::btnYesClick()
{
    // What is still being typed belongs to the table; a refused value stops here.
    if (!gridCumulative->commitEditor() || !gridBonus->commitEditor())
        return;
    // Both tables are checked together; the first refusal is shown and nothing is stored.
    const TaxTables t = tables();
    if (const QString refusal = TaxRates::check(t); !refusal.isEmpty()) {
        Msg::refuse(refusal);
        return;
    }
    const QStringList warnings = TaxRates::warnings(t);
    // Warnings do not block the save: the user may store the tables anyway.
    if (!warnings.isEmpty() &&
        !Msg::ask(QStringLiteral("以下上限两侧算出的税额相差超过0.01，速算扣除数可能有误：\n") + warnings.join('\n') +
                  QStringLiteral("\n\n仍要保存吗？")))
        return;
    // A failed save is reported and the dialog stays open with the changes.
    try {
        TaxRates::save(m_db, t);
    } catch (const AppError &e) {
        Msg::saveFailed(e.message());
        return;
    }
    Msg::inform(QStringLiteral("保存成功"));
    accept();
}

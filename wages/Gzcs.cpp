/*
 * The wage-parameter dialog. A read-only RecordSet filled from WageParams::listSql() feeds the
 * DataGrid, and display hooks shape what it shows: a repeated name is blanked, dates and values
 * are formatted, and a calculated period column is worked out from the next row of the same name.
 * Add and modify open a modal TfrmGzcsMdy, and delete asks first and then calls
 * WageParams::remove. After each of these, OpenList re-reads the whole list and puts the cursor
 * back on the row that was saved or read. The business date taken at construction decides which
 * row is marked 当前.
 */
#include "wages/Gzcs.h"

#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/DialogParts.h"
#include "shell/GridPrint.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/ToolBars.h"
#include "store/AppError.h"
#include "store/CodeKey.h"
#include "store/DbDate.h"
#include "store/RecordSet.h"
#include "store/Session.h"
#include "store/SystemParams.h"
#include "wages/Formulas.h"
#include "wages/GzcsMdy.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Field name of the calculated column; it must match the "qj" entry in the grid's column table
// further down.
const QString kPeriod = QStringLiteral("qj"); // 适用期间, worked out from the next value

QString dayText(const QDate &d)
{
    // Day form shared by the start-date column, the period column, the delete question and the
    // print date.
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

TfrmGzcs::TfrmGzcs(Session &session, QWidget *parent)
    : QDialog(parent), m_db(session.database()), m_today(session.BusinessDate()), qry(new RecordSet(this))
{
    setObjectName(QStringLiteral("frmGzcs"));
    setWindowTitle(QStringLiteral("工资参数"));

    m_toolBar = new QToolBar;
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    ToolBars::setUp(m_toolBar);
    using K = ToolIcons::Kind;
    const struct {
        const char *name, *caption;
        K icon;
        void (TfrmGzcs::*slot)();
    } tools[] = {{"btnAdd", "增加", K::Add, &TfrmGzcs::btnAddClick},
                 {"btnModify", "修改", K::Modify, &TfrmGzcs::btnModifyClick},
                 {"btnDelete", "删除", K::Delete, &TfrmGzcs::btnDeleteClick},
                 {"btnPrint", "打印", K::Print, &TfrmGzcs::btnPrintClick}};
    for (const auto &t : tools) {
        QAction *a = ToolBars::addButton(m_toolBar, QString::fromLatin1(t.name), QString::fromUtf8(t.caption), t.icon);
        ConnectGuarded(a, &QAction::triggered, this, t.slot);
        // Keys of their own for the two the common ones leave without: F2 modifies, Delete
        // deletes (the grid is read-only, so neither is taken by a cell).
        if (t.slot == &TfrmGzcs::btnModifyClick || t.slot == &TfrmGzcs::btnDeleteClick) {
            const QKeySequence key(t.slot == &TfrmGzcs::btnModifyClick ? Qt::Key_F2 : Qt::Key_Delete);
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
            // The tooltip shows the caption with the key's native name, for example "修改（F2）".
            a->setToolTip(
                QStringLiteral("%1（%2）").arg(QString::fromUtf8(t.caption), key.toString(QKeySequence::NativeText)));
        }
    }
    m_toolBar->addSeparator();
    QAction *exit = ToolBars::addButton(m_toolBar, QStringLiteral("btnExit"), QStringLiteral("退出"), K::Exit);
    exit->setToolTip(QStringLiteral("退出（Esc）"));
    // The exit button rejects the dialog, the same as Esc does on a QDialog; that is why its
    // tooltip names Esc.
    connect(exit, &QAction::triggered, this, &QDialog::reject);

    auto *title = DialogParts::titleLabel(QStringLiteral("工资参数"));
    title->setAlignment(Qt::AlignCenter);
    auto *hint = new QLabel(QStringLiteral("公式中写作 [参数名称]，如 MIN(MAX(f6, [社保基数下限]), [社保基数上限]) * "
                                           "[养老个人比例]；计算某月工资时取该月1日有效的值。"));
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);

    qry->setReadOnly(true);
    qry->addCalculatedField(kPeriod, FieldType::Text, 60);
    // A name once per group: the values under it are its history.
    qry->setFieldText(QStringLiteral("name"), [this](int row, const QVariant &v) {
        const QString name = v.toString();
        // This relies on the query returning all rows of one name next to each other. Row 0 always
        // shows its name. A later row shows an empty cell when SameCode matches it to the name in
        // the row above.
        return row > 0 && SameCode(qry->value(row - 1, QStringLiteral("name")).toString(), name) ? QString() : name;
    });
    qry->setFieldText(QStringLiteral("dt"), [](int, const QVariant &v) { return dayText(DateFromDb(v)); });
    qry->setFieldText(QStringLiteral("pvalue"), [](int, const QVariant &v) {
        return v.isNull() ? QString() : WageParams::valueText(v.toDouble());
    });
    // A value starting on day D that is followed by a value of the same name starting on day N
    // reads "D至(N-1)". The last value of a name reads "D起". The row is marked 当前 when m_today
    // falls in the half-open range [D, N), so on day N only the newer value is current.
    qry->onCalcFields = [this](RecordSet &r, int row) {
        const QString name = r.value(row, QStringLiteral("name")).toString();
        const QDate from = DateFromDb(r.value(row, QStringLiteral("dt")));
        QDate next;
        if (row + 1 < r.rowCount() && SameCode(r.value(row + 1, QStringLiteral("name")).toString(), name))
            next = DateFromDb(r.value(row + 1, QStringLiteral("dt")));
        QString period = next.isValid() ? QStringLiteral("%1至%2").arg(dayText(from), dayText(next.addDays(-1)))
                                        : QStringLiteral("%1起").arg(dayText(from));
        if (from <= m_today && (!next.isValid() || m_today < next))
            period += QStringLiteral("（当前）");
        r.setCalcValue(row, kPeriod, period);
    };

    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(qry);
    const struct {
        const char *field, *title;
        int width;
    } columns[] = {{"name", "参数名称", 130},
                   {"dt", "起始日期", 90},
                   {"pvalue", "数值", 90},
                   {"qj", "适用期间", 210},
                   {"note", "备注", 220}};
    for (const auto &c : columns)
        grid->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
    // Column 2 is pvalue, so the numbers are right-aligned.
    grid->setColumnAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    ConnectGuarded(grid, &QAbstractItemView::doubleClicked, this, &TfrmGzcs::btnModifyClick);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(6);
    layout->addWidget(m_toolBar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(title);
    body->addWidget(grid, 1);
    body->addWidget(hint);
    layout->addLayout(body, 1);
    resize(800, 500);

    Guarded([&] { OpenList(); });
    grid->setFocus();
}

void TfrmGzcs::OpenList(const QString &name, const QDate &from)
{
    // Every call re-reads the full list. With an empty name, or when no row matches, the cursor
    // stays where openQuery leaves it.
    qry->openQuery(m_db, WageParams::listSql());
    if (!name.isEmpty()) {
        for (int row = 0; row < qry->rowCount(); ++row)
            if (SameCode(qry->value(row, QStringLiteral("name")).toString(), name) &&
                DateFromDb(qry->value(row, QStringLiteral("dt"))) == from) {
                qry->setCurrentRow(row);
                return;
            }
    }
}

bool TfrmGzcs::hasRow() const
{
    // A current row below 0 means there is no row to act on, for example when the list is empty.
    return qry->isOpen() && qry->currentRow() >= 0;
}

WageParamRow TfrmGzcs::currentRow() const
{
    return {qry->value(QStringLiteral("name")).toString(), DateFromDb(qry->value(QStringLiteral("dt"))),
            qry->value(QStringLiteral("pvalue")).toDouble(), qry->value(QStringLiteral("note")).toString()};
}

void TfrmGzcs::btnAddClick()
{
    TfrmGzcsMdy dlg(m_db, m_today, this);
    dlg.Mode = EditMode::Add;
    dlg.setWindowTitle(QStringLiteral("增加参数值"));
    // The name of the current row is filled in, so adding a later figure for the same parameter
    // needs no retyping.
    if (hasRow())
        dlg.setName(currentRow().name);
    ExecModal(&dlg);
    const QList<WageParamRow> &saved = dlg.saved();
    // The cursor goes to the last row the dialog saved. When nothing was saved, it goes back to
    // the row that was current, found again by name and day. With an empty list it falls to
    // OpenList's default.
    const WageParamRow at = saved.isEmpty() ? (hasRow() ? currentRow() : WageParamRow{}) : saved.last();
    OpenList(at.name, at.from);
    grid->setFocus();
}

void TfrmGzcs::btnModifyClick()
{
    if (!hasRow())
        return;
    const WageParamRow read = currentRow();
    TfrmGzcsMdy dlg(m_db, m_today, this);
    dlg.Mode = EditMode::Modify;
    dlg.setWindowTitle(QStringLiteral("修改参数值"));
    dlg.setRow(read);
    ExecModal(&dlg);
    // Also after 取消: a save refused because the value changed meanwhile shows it as it is now.
    const WageParamRow at = dlg.saved().isEmpty() ? read : dlg.saved().last();
    OpenList(at.name, at.from);
    grid->setFocus();
}

void TfrmGzcs::btnDeleteClick()
{
    if (!hasRow())
        return;
    const WageParamRow read = currentRow();
    QStringList question{QStringLiteral("确定要删除工资参数“%1”自%2起的值%3吗？")
                             .arg(read.name, dayText(read.from), WageParams::valueText(read.value))};
    // The last value of a parameter: the formulas that read it fail without it.
    int values = 0;
    // Counts the rows that share the name, which is how many values the parameter has.
    for (int row = 0; row < qry->rowCount(); ++row)
        values += SameCode(qry->value(row, QStringLiteral("name")).toString(), read.name);
    if (values == 1) {
        QStringList readers;
        // Readers are found only by the literal text "[name]" in a formula's gs or con.
        for (const FormulaRow &f : Formulas::list(m_db))
            if (f.gs.contains(QLatin1Char('[') + read.name + QLatin1Char(']')) ||
                f.con.contains(QLatin1Char('[') + read.name + QLatin1Char(']')))
                readers << QStringLiteral("  序号%1：%2 = %3").arg(f.xh).arg(f.fname, f.gs);
        if (!readers.isEmpty())
            question << QStringLiteral("这是它唯一的值，删除后以下公式计算时会失败：") << readers;
    } else {
        question << QStringLiteral(
            "删除后，这段时间改用它前面的值（没有前面的值时，用到它的公式计算这段时间的工资时会失败）。");
    }
    // The row index is taken before the delete, so that after the re-read the cursor returns to
    // the same position, or to the last row when the list got shorter.
    const int at = qry->currentRow();
    if (!Msg::ask(question.join(QLatin1Char('\n'))))
        return;
    try {
        WageParams::remove(m_db, read);
    } catch (const StaleDataError &e) {
        Msg::refuse(e.message());
    }
    OpenList();
    qry->setCurrentRowOrLast(at);
    grid->setFocus();
}

void TfrmGzcs::btnPrintClick()
{
    // Nothing is printed when the list is closed or has no rows.
    if (!qry->isOpen() || qry->isEmpty())
        return;
    PrintGridPreview(
        grid, QStringLiteral("工资参数"),
        QStringLiteral("单位：%1    打印日期：%2").arg(SystemParams::companyName(m_db), dayText(QDate::currentDate())));
}

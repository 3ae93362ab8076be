/*
 * MDI window listing the wage formulas with a computed check column. OpenList() loads the wage
 * items, all formulas and the parameter names into members, clears the cached findings and reopens
 * the query. For every row read, onCalcFields runs CheckFormula against those members, stores the
 * findings by formula number in m_findings and puts CheckSummary into the jc column. That column's
 * delegate reads m_findings back by the row's number for its colour and tooltip. Add, modify and
 * delete go through ListEditCycle and TfrmGzgsMdy, and Refresh() re-reads the list on F5 or when
 * the window becomes active again.
 */
#include "wages/Gzgs.h"

#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/DialogParts.h"
#include "shell/ListEditCycle.h"
#include "shell/Msg.h"
#include "shell/ToolBars.h"
#include "store/RecordSet.h"
#include "store/Session.h"
#include "store/WageParamValues.h"
#include "wages/Formulas.h"
#include "wages/GzgsMdy.h"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Calculated field added to the record set for the check summary; the CheckDelegate is set on the
// grid column of the same name.
const QString kCheckField = QStringLiteral("jc");

// The descriptions are long and read rather than scanned: a smaller type fits more of them.
class SmallTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the pixel size changes; colours and alignment come from the base style.
        option->font.setPixelSize(12);
    }
};

// "检查": a finding in red (a note alone in the normal colour); resting the mouse on it shows
// all findings of the formula.
class CheckDelegate : public QStyledItemDelegate {
public:
    CheckDelegate(std::function<QString(int row)> details, std::function<bool(int row)> serious, QObject *parent)
        : QStyledItemDelegate(parent), m_details(std::move(details)), m_serious(std::move(serious))
    {
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        // Only tooltip requests are taken over; other help events go to the base delegate.
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = m_details(index.row());
        // An empty text hides any tooltip still showing from another cell, and returning true
        // marks the event handled either way.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), text, view);
        return true;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // A row is drawn bold dark red when at least one finding is not a note; notes alone keep
        // the normal style.
        if (m_serious(index.row())) {
            option->palette.setColor(QPalette::Text, QColor(0xc0, 0x00, 0x00));
            option->font.setBold(true);
        }
    }

private:
    std::function<QString(int row)> m_details;
    std::function<bool(int row)> m_serious;
};

} // namespace

// m_cycle works on qry keyed by the xh field and gets OpenList as its way to re-read the list.
TfrmGzgs::TfrmGzgs(Session &session, QWidget *parent)
    : MdiChild(parent), m_db(session.database()), qry(new RecordSet(this)),
      m_cycle(qry, QStringLiteral("xh"), [this] { OpenList(); })
{
    setObjectName(QStringLiteral("frmGzgs"));
    setWindowTitle(QStringLiteral("计算公式定义"));

    using K = ToolIcons::Kind;
    QAction *add = ToolBars::addButton(toolBar(), QStringLiteral("btnAdd"), QStringLiteral("增加"), K::Add);
    QAction *modify = ToolBars::addButton(toolBar(), QStringLiteral("btnModify"), QStringLiteral("修改"), K::Modify);
    QAction *remove = ToolBars::addButton(toolBar(), QStringLiteral("btnDelete"), QStringLiteral("删除"), K::Delete);
    toolBar()->addSeparator();
    QAction *exit = ToolBars::addButton(toolBar(), QStringLiteral("btnExit"), QStringLiteral("退出"), K::Exit);
    ConnectGuarded(add, &QAction::triggered, this, &TfrmGzgs::btnAddClick);
    ConnectGuarded(modify, &QAction::triggered, this, &TfrmGzgs::btnModifyClick);
    ConnectGuarded(remove, &QAction::triggered, this, &TfrmGzgs::btnDeleteClick);
    connect(exit, &QAction::triggered, this, &MdiChild::closeWindow);

    auto *title = DialogParts::titleLabel(QStringLiteral("计算公式定义"));
    title->setAlignment(Qt::AlignCenter);

    qry->setReadOnly(true);
    qry->addCalculatedField(kCheckField, FieldType::Text);
    // Runs per row as the query is read, so the check uses m_items, m_formulas and m_parameters
    // exactly as OpenList loaded them just before; the findings are cached by xh for the delegates
    // and findingsOf.
    qry->onCalcFields = [this](RecordSet &r, int row) {
        FormulaRow f;
        f.xh = r.value(row, r.fieldIndex(QStringLiteral("xh"))).toInt();
        f.fname = r.value(row, r.fieldIndex(QStringLiteral("fname"))).toString();
        f.gs = r.value(row, r.fieldIndex(QStringLiteral("gs"))).toString();
        f.con = r.value(row, r.fieldIndex(QStringLiteral("con"))).toString();
        const QList<FormulaFinding> found = CheckFormula(f, m_items, m_formulas, m_parameters);
        m_findings.insert(f.xh, found);
        r.setCalcValue(row, kCheckField, CheckSummary(found));
    };

    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(qry);
    const struct {
        const char *field, *title;
        int width;
    } columns[] = {{"xh", "序号", 40},           {"fname", "项目编码", 60},   {"xmname", "项目名称", 80},
                   {"gs", "计算公式", 200},      {"gsdesc", "公式描述", 250}, {"con", "采用条件", 200},
                   {"condesc", "条件描述", 250}, {"jc", "检查", 100}};
    for (const auto &c : columns)
        grid->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
    auto *small = new SmallTextDelegate(grid);
    grid->setItemDelegateForColumn(grid->columnIndex(QStringLiteral("gsdesc")), small);
    grid->setItemDelegateForColumn(grid->columnIndex(QStringLiteral("condesc")), small);
    // Maps a grid row to its cached findings through that row's xh; a number missing from the
    // cache gives an empty list.
    const auto findingsOfRow = [this](int row) {
        return m_findings.value(qry->value(row, qry->fieldIndex(QStringLiteral("xh"))).toInt());
    };
    grid->setItemDelegateForColumn(
        grid->columnIndex(kCheckField),
        new CheckDelegate([findingsOfRow](int row) { return FindingsText(findingsOfRow(row)); },
                          [findingsOfRow](int row) {
                              const QList<FormulaFinding> found = findingsOfRow(row);
                              return std::any_of(found.cbegin(), found.cend(),
                                                 [](const FormulaFinding &f) { return !f.isNote(); });
                          },
                          grid));
    // Double-click opens the same modify dialog as the toolbar button and the popup menu.
    ConnectGuarded(grid, &QAbstractItemView::doubleClicked, this, &TfrmGzgs::btnModifyClick);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    const struct {
        const char *name, *caption;
        void (TfrmGzgs::*slot)();
    } items[] = {{"mnuAdd", "增加公式", &TfrmGzgs::btnAddClick},
                 {"mnuModify", "修改公式", &TfrmGzgs::btnModifyClick},
                 {"mnuDelete", "删除公式", &TfrmGzgs::btnDeleteClick}};
    for (const auto &i : items) {
        QAction *a = m_popup->addAction(QString::fromUtf8(i.caption));
        a->setObjectName(QString::fromLatin1(i.name));
        ConnectGuarded(a, &QAction::triggered, this, i.slot);
    }
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The row under the mouse is the one the commands act on.
        const QModelIndex index = grid->indexAt(at);
        // A right-click on empty space leaves the current row as it was.
        if (index.isValid())
            qry->setCurrentRow(index.row());
        m_popup->popup(grid->viewport()->mapToGlobal(at));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(title);
    layout->addWidget(grid, 1);

    // The check depends on the items and the other formulas, which 工资项目定义 and other
    // windows change behind the list's back: F5 reads the list again, and so does coming back
    // to the window.
    auto *refresh = new QAction(this);
    refresh->setObjectName(QStringLiteral("actRefresh"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    // WidgetWithChildrenShortcut makes F5 act only while focus is in this window or its children,
    // so other MDI windows keep their own F5.
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(refresh);
    ConnectGuarded(refresh, &QAction::triggered, this, &TfrmGzgs::Refresh);

    Guarded([&] { OpenList(); });
}

bool TfrmGzgs::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate: // the main window again, after a dialog or another program
        // Only an open, visible list is re-read on activation.
        if (qry->isOpen() && isVisible())
            Guarded([&] { Refresh(); });
        break;
    case QEvent::ParentChange: // another child window before, this one now
        // UniqueConnection keeps repeated parent changes from connecting the same frame twice,
        // which would run Refresh twice per activation.
        if (QMdiSubWindow *frame = subWindow())
            connect(frame, &QMdiSubWindow::windowStateChanged, this, &TfrmGzgs::frameStateChanged,
                    Qt::UniqueConnection);
        break;
    default:
        break;
    }
    return MdiChild::event(event);
}

void TfrmGzgs::frameStateChanged(Qt::WindowStates before, Qt::WindowStates now)
{
    // Refresh runs only on the change from inactive to active, not on other state changes such as
    // maximizing a frame that is already active.
    if (!(before & Qt::WindowActive) && (now & Qt::WindowActive) && qry->isOpen())
        Guarded([&] { Refresh(); });
}

void TfrmGzgs::OpenList()
{
    m_items = WageItems::list(m_db);
    m_formulas = Formulas::list(m_db);
    m_parameters = WageParamValues::names(m_db);
    // Findings are cleared before reopening so formulas that no longer exist drop out of the
    // cache; onCalcFields refills it row by row.
    m_findings.clear();
    qry->openQuery(m_db, Formulas::listSql());
}

void TfrmGzgs::Refresh()
{
    // The current number and row position are taken before OpenList moves to the first row. With
    // xh 7 at row 3, the list returns to xh 7 wherever it now sits, or, if 7 is gone, to row 3
    // through setCurrentRowOrLast.
    const bool any = qry->isOpen() && !qry->isEmpty();
    const int xh = any ? qry->value(QStringLiteral("xh")).toInt() : 0;
    const int row = qry->currentRow();
    OpenList();
    if (!any || !qry->locate(QStringLiteral("xh"), xh))
        qry->setCurrentRowOrLast(row);
}

FormulaRow TfrmGzgs::currentFormula() const
{
    // Builds the formula from the current record for the modify dialog and for removal; gsdesc and
    // condesc are not copied.
    FormulaRow row;
    row.xh = qry->value(QStringLiteral("xh")).toInt();
    row.fname = qry->value(QStringLiteral("fname")).toString();
    row.xmname = qry->value(QStringLiteral("xmname")).toString();
    row.gs = qry->value(QStringLiteral("gs")).toString();
    row.con = qry->value(QStringLiteral("con")).toString();
    return row;
}

void TfrmGzgs::btnAddClick()
{
    TfrmGzgsMdy dlg(m_db, this);
    dlg.Mode = EditMode::Add;
    dlg.setWindowTitle(QStringLiteral("增加公式"));
    m_cycle.add(dlg);
}

void TfrmGzgs::btnModifyClick()
{
    // Without a current row there is nothing to modify, so the command or double-click does
    // nothing.
    if (!m_cycle.hasRow())
        return;
    TfrmGzgsMdy dlg(m_db, this);
    dlg.Mode = EditMode::Modify;
    dlg.setWindowTitle(QStringLiteral("修改公式"));
    dlg.setFormula(currentFormula());
    m_cycle.modify(dlg);
}

void TfrmGzgs::btnDeleteClick()
{
    // The formula is read before the confirmation, so removal targets the row that was current
    // when the command was given.
    const FormulaRow read = currentFormula();
    m_cycle.remove(QStringLiteral("确定要删除吗？"), [&] {
        Formulas::remove(m_db, read);
        return true;
    });
}

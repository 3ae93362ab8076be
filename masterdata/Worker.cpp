/*
 * Builds the worker roster window: a department tree on the left whose selection drives a
 * read-only grid of that department's workers, with toolbar actions for add, modify, delete,
 * locate, column setup and export. The constructor registers the tools, gives display texts to the
 * coded columns, adds the grid columns, fills the tree and applies the stored column choice.
 * openList reloads the grid from the selected department. Add and modify open TfrmWorkerMdy for
 * that department. Delete asks WorkerRoster::checkDelete first and only then hands the removal to
 * m_cycle.
 */
#include "masterdata/Worker.h"

#include "masterdata/IdentityChecks.h"
#include "masterdata/PickerSearch.h"
#include "masterdata/WorkerMdy.h"
#include "masterdata/WorkerRoster.h"
#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/Input.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/Setup.h"
#include "store/AppError.h"
#include "store/DBFun.h"
#include "store/DbDate.h"
#include "store/RecordSet.h"
#include "store/Session.h"
#include "store/SystemParams.h"

#include <QToolBar>
#include <QTreeWidget>

namespace {
// Settings key used both when the column choice is applied on opening and when btnSetupClick edits
// it, so the two must stay the same.
const QString kSection = QStringLiteral("Worker");
} // namespace

TfrmWorker::TfrmWorker(Session &session, QWidget *parent)
    : TreeListWindow(session.database(),
                     {QStringLiteral("员工名册管理"), QStringLiteral("员工名册"), QStringLiteral("部门列表"),
                      QStringLiteral("员工列表"), QStringLiteral("tvDepart")},
                     QStringLiteral("wkcode"), parent)
{
    setObjectName(QStringLiteral("frmWorker"));

    using K = ToolIcons::Kind;
    addTool("btnAdd", "增加", K::Add, &TfrmWorker::btnAddClick);
    addTool("btnModify", "修改", K::Modify, &TfrmWorker::btnModifyClick);
    addTool("btnDelete", "删除", K::Delete, &TfrmWorker::btnDeleteClick);
    toolBar()->addSeparator();
    addTool<TfrmWorker>("btnPrint", "打印", K::Print); // no print of the roster is offered
    addTool("btnLocate", "定位", K::Locate, &TfrmWorker::btnLocateClick);
    addTool("btnSetup", "设置", K::Settings, &TfrmWorker::btnSetupClick);
    addTool("btnExport", "导出", K::Export, &TfrmWorker::btnExportClick);
    addExitTool();

    // The grid is never edited in place; every change goes through TfrmWorkerMdy and WorkerRoster,
    // after which the list is read again.
    m_rs->setReadOnly(true);
    // gztp and state are stored as numbers; a null shows empty, and any value other than 0 or 1
    // also shows empty because the text functions return empty text for it.
    m_rs->setFieldText(QStringLiteral("gztp"), [](int, const QVariant &v) {
        return v.isNull() ? QString() : WorkerRoster::wageTypeText(v.toInt());
    });
    m_rs->setFieldText(QStringLiteral("state"), [](int, const QVariant &v) {
        return v.isNull() ? QString() : WorkerRoster::stateText(v.toInt());
    });
    // Shown through idTypeOf, the same mapping the dialog uses, so an empty stored kind shows the
    // same entry here as in the dialog; a null reads as empty text.
    m_rs->setFieldText(QStringLiteral("zjlx"),
                       [](int, const QVariant &v) { return IdentityChecks::idTypeOf(v.toString()); });
    // Each entry becomes one grid column, in table order; only the two date columns carry a
    // display format.
    const struct {
        const char *field, *title;
        int width;
        const char *format;
    } columns[] = {{"wkcode", "员工代码", 74, ""},   {"wkname", "员工姓名", 100, ""},
                   {"sex", "性别", 38, ""},          {"sfid", "身份证号", 100, ""},
                   {"xl", "学历", 100, ""},          {"addr", "地址", 127, ""},
                   {"phone", "电话", 100, ""},       {"indate", "入职日期", 100, "yyyy-MM-dd"},
                   {"bankacc", "银行帐号", 100, ""}, {"gztp", "工资类型", 100, ""},
                   {"state", "状态", 100, ""},       {"mm", "备注", 153, ""},
                   // Added later: after the others, so that stored column settings keep their places.
                   {"zjlx", "证件类型", 100, ""},    {"lzdate", "离职日期", 100, "yyyy-MM-dd"}};
    for (const auto &c : columns)
        grid->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width,
                        QString::fromLatin1(c.format));
    // A double-click on a row takes the same path as the Modify button, including its check for a
    // chosen department and a current row.
    ConnectGuarded(grid, &QAbstractItemView::doubleClicked, this, &TfrmWorker::btnModifyClick);

    LoadDepartTree();
    ApplyColumnVisibility(kSection, grid);
}

// Each department becomes a node keyed by its code and shown as code, dash and name; for example,
// code "01" with name "Cutting" shows as "01-Cutting".
void TfrmWorker::LoadDepartTree()
{
    QList<QPair<QString, QString>> nodes;
    for (const CodeName &d : PickerSearch::departments(m_db))
        nodes.append({d.code, d.code + QLatin1Char('-') + d.name});
    fillTree(nodes);
}

// With no department selected the list is closed, so the grid never shows workers of a department
// that is no longer chosen.
void TfrmWorker::openList()
{
    if (!tree->currentItem()) {
        m_rs->close();
        return;
    }
    const auto q = PickerSearch::workersOfDepartment(departCode());
    m_rs->openQuery(m_db, q.sql, q.binds);
}

void TfrmWorker::btnAddClick()
{
    // An empty code means no department node is chosen; there is nowhere to add the worker.
    if (departCode().isEmpty())
        return;
    TfrmWorkerMdy dlg(m_db, EditMode::Add, departCode(), this);
    dlg.setWindowTitle(QStringLiteral("增加员工"));
    dlg.setDepartText(departText());
    // With automatic codes the dialog opens with the next code filled in; it proposes the
    // following one itself after each add.
    if (SystemParams::autoWorkerCode(m_db))
        dlg.setProposedCode(NextWorkerCode(m_db));
    // The dialog stays open and emits saved after every add, so the list is reloaded once per
    // worker rather than once when the dialog closes.
    ConnectGuarded(&dlg, &TfrmWorkerMdy::saved, this, [this] { openList(); });
    m_cycle.add(dlg);
}

void TfrmWorker::btnModifyClick()
{
    if (departCode().isEmpty() || !m_cycle.hasRow())
        return;
    TfrmWorkerMdy dlg(m_db, EditMode::Modify, departCode(), this);
    dlg.setWindowTitle(QStringLiteral("修改员工信息"));
    dlg.setDepartText(departText());
    // The row as read here becomes the dialog's m_read, which save compares against the stored
    // worker before writing.
    dlg.setRow(WorkerRoster::rowAt(*m_rs, m_rs->currentRow()));
    m_cycle.modify(dlg);
}

void TfrmWorker::btnDeleteClick()
{
    if (!m_cycle.hasRow())
        return;
    const WorkerRow read = WorkerRoster::rowAt(*m_rs, m_rs->currentRow());
    // This refuses before any confirmation is asked; WorkerRoster::remove runs the same check
    // again inside its transaction.
    if (const QString refusal = WorkerRoster::checkDelete(m_db, read.wkcode); !refusal.isEmpty()) {
        Msg::refuse(refusal);
        return;
    }
    m_cycle.remove(
        QStringLiteral("确认要删除员工：") + read.wkname + QStringLiteral("吗？"),
        [&] {
            WorkerRoster::remove(m_db, read);
            return true;
        },
        QStringLiteral("员工删除失败！"));
}

void TfrmWorker::btnLocateClick()
{
    // An empty answer, such as a cancelled input, does nothing; locate needs an open list, meaning
    // a department is chosen.
    const QString name = InputText(QStringLiteral("员工输入"), QStringLiteral("请输入员工姓名"));
    if (!name.isEmpty() && m_rs->isOpen())
        m_rs->locate(QStringLiteral("wkname"), name);
}

void TfrmWorker::btnSetupClick()
{
    ShowColumnSetup(kSection, grid);
}

void TfrmWorker::btnExportClick()
{
    ExportGridToExcel(grid);
}

/*
 * Shows the product specs as a tree and, for the chosen spec, its processes with today's price in
 * a grid, built on TreeListWindow. openList re-opens m_rs for the chosen spec. The toolbar,
 * double-click and context-menu handlers read the spec through specCode() and the row through
 * currentProcess(), then pass dialogs and confirmations to m_cycle. Adding and modifying go
 * through TfrmJjgxMdy, prices through TfrmPriceHistory, and bulk filling through
 * ProcessCatalogue's common-process and copy calls.
 */
#include "masterdata/Jjgx.h"

#include "masterdata/JjgxDef.h"
#include "masterdata/JjgxMdy.h"
#include "masterdata/PickerSearch.h"
#include "masterdata/PriceHistory.h"
#include "masterdata/ProcessCatalogue.h"
#include "masterdata/SelGxDef.h"
#include "masterdata/SelGz.h"
#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/Input.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/Setup.h"
#include "store/DBFun.h"
#include "store/DbDate.h"
#include "store/MyFun.h"
#include "store/RecordSet.h"
#include "store/Session.h"

#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>

TfrmJjgx::TfrmJjgx(Session &session, QWidget *parent)
    : TreeListWindow(session.database(),
                     {QStringLiteral("计件工序设置"), QStringLiteral("工序设置"), QStringLiteral("产品规格列表"),
                      QStringLiteral("工序列表"), QStringLiteral("tvSpec")},
                     QStringLiteral("gxcode"), parent)
{
    setObjectName(QStringLiteral("frmJjgx"));

    using K = ToolIcons::Kind;
    addTool("btnCommon", "常用", K::Settings, &TfrmJjgx::btnCommonClick);
    addTool("btnSelect", "选择", K::Select, &TfrmJjgx::btnSelectClick);
    addTool("btnCopy", "复制", K::Copy, &TfrmJjgx::btnCopyClick);
    toolBar()->addSeparator();
    addTool("btnAdd", "增加", K::Add, &TfrmJjgx::btnAddClick);
    addTool("btnModify", "修改", K::Modify, &TfrmJjgx::btnModifyClick);
    addTool("btnDelete", "删除", K::Delete, &TfrmJjgx::btnDeleteClick);
    addTool("btnPrices", "工价", K::Query, &TfrmJjgx::btnPricesClick);
    toolBar()->addSeparator();
    addTool<TfrmJjgx>("btnPrint", "打印", K::Print); // no print of the catalogue is offered
    addTool("btnLocate", "定位", K::Locate, &TfrmJjgx::btnLocateClick);
    addTool("btnExport", "导出", K::Export, &TfrmJjgx::btnExportClick);
    addExitTool();

    grid->addColumn(QStringLiteral("gxcode"), QStringLiteral("工序代码"), 90);
    grid->addColumn(QStringLiteral("gxname"), QStringLiteral("工序名称"), 398);
    grid->addColumn(QStringLiteral("unit"), QStringLiteral("计价单位"), 90);
    // The price valid today; the history behind 工价.
    grid->addColumn(QStringLiteral("price"), QStringLiteral("计件单价"), 90, QStringLiteral("0.00000"));
    grid->addColumn(QStringLiteral("provisional"), QStringLiteral("暂定"), 50);
    // Empty: rework is paid the process's price.
    grid->addColumn(QStringLiteral("rwprice"), QStringLiteral("返工单价"), 90, QStringLiteral("0.00000"));
    // The stored flag is a number: any nonzero value shows as 暂定 and zero shows as a blank cell.
    m_rs->setFieldText(QStringLiteral("provisional"), [](int, const QVariant &v) {
        return v.toInt() != 0 ? QStringLiteral("暂定") : QString();
    });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A double-click edits the row, the same as 修改.
    ConnectGuarded(grid, &QAbstractItemView::doubleClicked, this, &TfrmJjgx::btnModifyClick);
    // The menu is built fresh on each right-click and lives only while exec runs. addCommandsTo
    // appends the window's own commands after the four process actions.
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu;
        ConnectGuarded(menu.addAction(QStringLiteral("增加工序")), &QAction::triggered, this, &TfrmJjgx::btnAddClick);
        ConnectGuarded(menu.addAction(QStringLiteral("修改工序")), &QAction::triggered, this,
                       &TfrmJjgx::btnModifyClick);
        ConnectGuarded(menu.addAction(QStringLiteral("删除工序")), &QAction::triggered, this,
                       &TfrmJjgx::btnDeleteClick);
        ConnectGuarded(menu.addAction(QStringLiteral("工价")), &QAction::triggered, this, &TfrmJjgx::btnPricesClick);
        addCommandsTo(&menu);
        menu.exec(grid->viewport()->mapToGlobal(at));
    });

    // The tree is filled only after the grid columns and field texts are in place.
    LoadSpecTree();
}

void TfrmJjgx::LoadSpecTree()
{
    QList<QPair<QString, QString>> nodes;
    // A null search text is bound as '' in PickerSearch, so every spec is listed. Each node is
    // keyed by its code and shows "code-name".
    for (const CodeName &spec : PickerSearch::specs(m_db, QString()))
        nodes.append({spec.code, spec.code + QLatin1Char('-') + spec.name});
    fillTree(nodes);
}

void TfrmJjgx::openList()
{
    // With no spec chosen, closing the record set empties the grid. This is why other handlers
    // test isOpen or specCode first.
    if (!tree->currentItem()) {
        m_rs->close();
        return;
    }
    // :day is today's date as database text, so the price column shows the price in force today.
    m_rs->openQuery(m_db, ProcessCatalogue::listSql(),
                    {{QStringLiteral(":gzcode"), specCode()}, {QStringLiteral(":day"), DbDateText(QDate::currentDate())}});
}

ProcessRow TfrmJjgx::currentProcess() const
{
    // A NULL rwprice becomes nullopt, meaning rework is paid the process's price; a stored 0 stays
    // a real price of 0.
    return {specCode(), m_rs->value(QStringLiteral("gxcode")).toString(),
            m_rs->value(QStringLiteral("gxname")).toString(), m_rs->value(QStringLiteral("unit")).toString(),
            m_rs->value(QStringLiteral("price")).toDouble(),
            m_rs->value(QStringLiteral("rwprice")).isNull()
                ? std::nullopt
                : std::optional<double>(m_rs->value(QStringLiteral("rwprice")).toDouble())};
}

void TfrmJjgx::btnAddClick()
{
    // Without a chosen spec there is nothing to add processes to.
    if (specCode().isEmpty())
        return;
    TfrmJjgxMdy dlg(m_db, EditMode::Add, specCode(), this);
    dlg.setWindowTitle(QStringLiteral("增加工序"));
    dlg.setSpecText(specText());
    // The proposed code is only a starting value; the user may type another before saving.
    dlg.setProposedCode(NextProcessCode(m_db, specCode()));
    // In add mode the dialog stays open across saves, so the list is re-read after each saved
    // process and not once at the end.
    ConnectGuarded(&dlg, &TfrmJjgxMdy::saved, this, [this] { m_cycle.reread(QVariant(), 0, true); });
    m_cycle.add(dlg);
}

void TfrmJjgx::btnModifyClick()
{
    if (specCode().isEmpty() || !m_cycle.hasRow())
        return;
    TfrmJjgxMdy dlg(m_db, EditMode::Modify, specCode(), this);
    dlg.setWindowTitle(QStringLiteral("修改工序"));
    dlg.setSpecText(specText());
    dlg.setRow(currentProcess());
    m_cycle.modify(dlg);
}

void TfrmJjgx::btnDeleteClick()
{
    // The row is copied before the confirmation, so the lambda acts on the row that was current
    // when 删除 was pressed.
    const ProcessRow read = currentProcess();
    m_cycle.remove(QStringLiteral("确认要删除工序吗？"), [&] {
        using Block = ProcessCatalogue::DeleteBlock;
        const Block block = ProcessCatalogue::deleteBlock(m_db, read.gzcode, read.gxcode);
        // A process in use is refused outright, and one with children only gets a notice. In both
        // cases nothing is deleted and the lambda returns false; it returns true only after
        // remove.
        if (block == Block::InUse)
            Msg::refuse(ProcessCatalogue::deleteBlockText(block));
        else if (block == Block::HasChildren)
            Msg::inform(ProcessCatalogue::deleteBlockText(block));
        else
            ProcessCatalogue::remove(m_db, read);
        return block == Block::None;
    });
}

void TfrmJjgx::btnPricesClick()
{
    if (specCode().isEmpty() || !m_cycle.hasRow())
        return;
    const ProcessRow p = currentProcess();
    TfrmPriceHistory dlg(m_db, p.gzcode, p.gxcode,
                         QStringLiteral("产品规格：%1    工序：%2").arg(specText(), BracketText(p.gxcode, p.gxname)), this);
    ExecModal(&dlg);
    // The list is re-read only when the history dialog reports a change, positioned on the same
    // process.
    if (dlg.changed())
        m_cycle.reread(p.gxcode);
}

void TfrmJjgx::btnLocateClick()
{
    const QString code = InputText(QStringLiteral("工序输入"), QStringLiteral("请输入工序代码"));
    // An empty answer, or no spec chosen, does nothing.
    if (!code.isEmpty() && m_rs->isOpen())
        m_rs->locate(QStringLiteral("gxcode"), code);
}

void TfrmJjgx::btnExportClick()
{
    ExportGridToExcel(grid);
}

void TfrmJjgx::btnCommonClick()
{
    TfrmJjgxDef dlg(m_db, this);
    ExecModal(&dlg);
}

void TfrmJjgx::btnSelectClick()
{
    // A closed record set means no spec is chosen.
    if (!m_rs->isOpen())
        return;
    TfrmSelGxDef picker(m_db, this);
    picker.setMultiSelect(true);
    if (ExecModal(&picker) != QDialog::Accepted)
        return;
    // The picker's lists, not its comma-joined texts: a comma inside a name or unit
    // stays in its entry.
    QList<CommonProcess> chosen;
    // The three lists are read side by side, one index per chosen process.
    for (int i = 0; i < picker.chosenCodes().size(); ++i)
        chosen.append({picker.chosenCodes()[i], picker.chosenTexts()[i], picker.chosenSeconds()[i]});
    const QStringList codes = ProcessCatalogue::addCommonProcesses(m_db, specCode(), chosen);
    // The re-read is positioned on the last added code; value() gives empty text when nothing was
    // added.
    m_cycle.reread(codes.value(codes.size() - 1));
}

void TfrmJjgx::btnCopyClick()
{
    if (specCode().isEmpty())
        return;
    // Copying works only into a spec with no processes, so nothing is overwritten or merged.
    if (m_rs->isOpen() && !m_rs->isEmpty()) {
        Msg::inform(QStringLiteral("已存在工序，不能复制，请先删除！"));
        return;
    }
    TfrmSelGz picker(m_db, this);
    picker.setWindowTitle(QStringLiteral("请选择从哪一个产品规格复制工序"));
    if (ExecModal(&picker) != QDialog::Accepted)
        return;
    // A failure of the copy is shown as a refusal. The list is re-opened afterwards whether or not
    // the copy succeeded.
    Msg::tryOrRefuse([&] { ProcessCatalogue::copyProcesses(m_db, picker.GzCode, specCode()); });
    openList();
}

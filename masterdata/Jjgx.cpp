#include "masterdata/Jjgx.h"

#include "masterdata/JjgxDef.h"
#include "masterdata/JjgxMdy.h"
#include "masterdata/ProcessCatalogue.h"
#include "masterdata/SelGxDef.h"
#include "masterdata/SelGz.h"
#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/Input.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/Setup.h"
#include "shell/ToolBars.h"
#include "store/DBFun.h"
#include "store/RecordSet.h"
#include "store/Sql.h"

#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int CodeRole = Qt::UserRole;
}

TfrmJjgx::TfrmJjgx(QSqlDatabase db, QWidget *parent) : MdiChild(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("frmJjgx"));
    setWindowTitle(QStringLiteral("计件工序设置"));

    using K = ToolIcons::Kind;
    QToolBar *bar = toolBar();
    auto add = [&](const char *name, const char *caption, K icon, void (TfrmJjgx::*slot)()) {
        QAction *a = ToolBars::addButton(bar, QString::fromLatin1(name), QString::fromUtf8(caption), icon);
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("btnCommon", "常用", K::Settings, &TfrmJjgx::btnCommonClick);
    add("btnSelect", "选择", K::Select, &TfrmJjgx::btnSelectClick);
    add("btnCopy", "复制", K::Copy, &TfrmJjgx::btnCopyClick);
    bar->addSeparator();
    add("btnAdd", "增加", K::Add, &TfrmJjgx::btnAddClick);
    add("btnModify", "修改", K::Modify, &TfrmJjgx::btnModifyClick);
    add("btnDelete", "删除", K::Delete, &TfrmJjgx::btnDeleteClick);
    bar->addSeparator();
    add("btnPrint", "打印", K::Print, nullptr); // no print of the catalogue is offered
    add("btnLocate", "定位", K::Locate, &TfrmJjgx::btnLocateClick);
    add("btnExport", "导出", K::Export, &TfrmJjgx::btnExportClick);
    bar->addSeparator();
    QAction *exit = add("btnExit", "退出", K::Exit, nullptr);
    connect(exit, &QAction::triggered, this, &MdiChild::closeWindow);

    auto *title = new QLabel(QStringLiteral("工序设置"));
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(18);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);

    tvSpec = new QTreeWidget;
    tvSpec->setObjectName(QStringLiteral("tvSpec"));
    tvSpec->setHeaderHidden(true);
    tvSpec->setRootIsDecorated(false);
    tvSpec->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *left = new QGroupBox(QStringLiteral("产品规格列表"));
    auto *ll = new QVBoxLayout(left);
    ll->addWidget(tvSpec);

    m_rs = new RecordSet(this);
    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(m_rs);
    grid->addColumn(QStringLiteral("gxcode"), QStringLiteral("工序代码"), 90);
    grid->addColumn(QStringLiteral("gxname"), QStringLiteral("工序名称"), 398);
    grid->addColumn(QStringLiteral("unit"), QStringLiteral("计价单位"), 90);
    grid->addColumn(QStringLiteral("price"), QStringLiteral("计件单价"), 90, QStringLiteral("0.00000"));
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *right = new QGroupBox(QStringLiteral("工序列表"));
    auto *rl = new QVBoxLayout(right);
    rl->addWidget(grid);

    auto *split = new QSplitter;
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({260, 700});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(title);
    layout->addWidget(split, 1);

    connect(tvSpec, &QTreeWidget::currentItemChanged, this, [this] { Guarded([&] { openProcesses(); }); });
    // A right click selects the node under the mouse.
    tvSpec->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvSpec, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (QTreeWidgetItem *item = tvSpec->itemAt(at))
            tvSpec->setCurrentItem(item);
    });
    connect(grid, &QAbstractItemView::doubleClicked, this, &TfrmJjgx::btnModifyClick);
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu;
        menu.addAction(QStringLiteral("增加工序"), this, &TfrmJjgx::btnAddClick);
        menu.addAction(QStringLiteral("修改工序"), this, &TfrmJjgx::btnModifyClick);
        menu.addAction(QStringLiteral("删除工序"), this, &TfrmJjgx::btnDeleteClick);
        menu.exec(grid->viewport()->mapToGlobal(at));
    });

    LoadSpecTree();
}

void TfrmJjgx::LoadSpecTree()
{
    tvSpec->clear();
    SqlQuery q(m_db, QStringLiteral("select gzcode, gzname from jjgz order by gzcode"));
    q.exec();
    while (q.next()) {
        auto *item = new QTreeWidgetItem(tvSpec, QStringList{q.value(0).toString() + QLatin1Char('-') +
                                                             q.value(1).toString()});
        item->setData(0, CodeRole, q.value(0).toString());
    }
    if (tvSpec->topLevelItemCount() > 0)
        tvSpec->setCurrentItem(tvSpec->topLevelItem(0)); // loads its processes
}

QString TfrmJjgx::specCode() const
{
    const QTreeWidgetItem *item = tvSpec->currentItem();
    return item ? item->data(0, CodeRole).toString() : QString();
}

QString TfrmJjgx::specText() const
{
    const QTreeWidgetItem *item = tvSpec->currentItem();
    return item ? item->text(0) : QString();
}

void TfrmJjgx::openProcesses()
{
    if (!tvSpec->currentItem()) {
        m_rs->close();
        return;
    }
    m_rs->openTable(m_db, QStringLiteral("jjgx"), QStringLiteral("where gzcode=:gzcode order by gxcode"),
                    {{QStringLiteral(":gzcode"), specCode()}});
}

void TfrmJjgx::reopenAt(const QString &gxcode, bool last)
{
    openProcesses();
    if (last)
        m_rs->last();
    else
        m_rs->locate(QStringLiteral("gxcode"), gxcode);
}

void TfrmJjgx::btnAddClick()
{
    Guarded([&] {
        if (specCode().isEmpty())
            return;
        TfrmJjgxMdy dlg(m_db, EditMode::Add, specCode(), this);
        dlg.setWindowTitle(QStringLiteral("增加工序"));
        dlg.setSpecText(specText());
        dlg.setProposedCode(NextProcessCode(m_db, specCode()));
        connect(&dlg, &TfrmJjgxMdy::saved, this, [this] { reopenAt(QString(), true); });
        ExecModal(&dlg);
    });
}

void TfrmJjgx::btnModifyClick()
{
    Guarded([&] {
        if (specCode().isEmpty() || !m_rs->isOpen() || m_rs->isEmpty())
            return;
        const ProcessRow row{specCode(), m_rs->value(QStringLiteral("gxcode")).toString(),
                             m_rs->value(QStringLiteral("gxname")).toString(),
                             m_rs->value(QStringLiteral("unit")).toString(),
                             m_rs->value(QStringLiteral("price")).toDouble()};
        TfrmJjgxMdy dlg(m_db, EditMode::Modify, specCode(), this);
        dlg.setWindowTitle(QStringLiteral("修改工序"));
        dlg.setSpecText(specText());
        dlg.setRow(row);
        if (ExecModal(&dlg) == QDialog::Accepted)
            reopenAt(row.gxcode, false);
    });
}

void TfrmJjgx::btnDeleteClick()
{
    Guarded([&] {
        if (!m_rs->isOpen() || m_rs->isEmpty())
            return;
        if (!Msg::ask(QStringLiteral("确认要删除工序吗？")))
            return;
        const auto block = ProcessCatalogue::deleteBlock(m_db, specCode(), m_rs->value(QStringLiteral("gxcode")).toString());
        if (block == ProcessCatalogue::DeleteBlock::InUse) {
            Msg::refuse(ProcessCatalogue::deleteBlockText(block));
            return;
        }
        if (block == ProcessCatalogue::DeleteBlock::HasChildren) {
            Msg::inform(ProcessCatalogue::deleteBlockText(block));
            return;
        }
        m_rs->deleteRow();
    });
}

void TfrmJjgx::btnLocateClick()
{
    Guarded([&] {
        const QString code = InputText(QStringLiteral("工序输入"), QStringLiteral("请输入工序代码"));
        if (!code.isEmpty() && m_rs->isOpen())
            m_rs->locate(QStringLiteral("gxcode"), code);
    });
}

void TfrmJjgx::btnExportClick()
{
    Guarded([&] { ExportGridToExcel(grid); });
}

void TfrmJjgx::btnCommonClick()
{
    Guarded([&] {
        TfrmJjgxDef dlg(m_db, this);
        ExecModal(&dlg);
    });
}

void TfrmJjgx::btnSelectClick()
{
    Guarded([&] {
        if (!m_rs->isOpen())
            return;
        TfrmSelGxDef picker(m_db, this);
        picker.setMultiSelect(true);
        if (ExecModal(&picker) != QDialog::Accepted)
            return;
        // The picker's lists, not its comma-joined texts: a comma inside a name or unit
        // stays in its entry.
        QList<CommonProcess> chosen;
        for (int i = 0; i < picker.chosenCodes().size(); ++i)
            chosen.append({picker.chosenCodes()[i], picker.chosenTexts()[i], picker.chosenSeconds()[i]});
        const QStringList codes = ProcessCatalogue::addCommonProcesses(m_db, specCode(), chosen);
        reopenAt(codes.value(codes.size() - 1), false);
    });
}

void TfrmJjgx::btnCopyClick()
{
    Guarded([&] {
        if (specCode().isEmpty())
            return;
        if (m_rs->isOpen() && !m_rs->isEmpty()) {
            Msg::inform(QStringLiteral("已存在工序，不能复制，请先删除！"));
            return;
        }
        TfrmSelGz picker(m_db, this);
        picker.setWindowTitle(QStringLiteral("请选择从哪一个产品规格复制工序"));
        if (ExecModal(&picker) != QDialog::Accepted)
            return;
        ProcessCatalogue::copyProcesses(m_db, picker.GzCode, specCode());
        openProcesses();
    });
}

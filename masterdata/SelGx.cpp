/*
 * Process picker for one spec: the tree is filled on each programmatic show from GzCode, so
 * GzCode, GzText and MultiSelect must be set before showing; takeChoice() joins chosen codes and
 * names with commas.
 */
#include "masterdata/SelGx.h"

#include "masterdata/PickerSearch.h"
#include "store/MyFun.h"

#include <QGroupBox>
#include <QShowEvent>
#include <QTreeWidget>

TfrmSelGx::TfrmSelGx(QSqlDatabase db, QWidget *parent)
    : TreePicker(std::move(db), QStringLiteral("请选择工序"), QStringLiteral("工序列表"), QStringLiteral("选中"),
                 QStringLiteral("取消"), QSize(450, 513), parent)
{
    setObjectName(QStringLiteral("frmSelGx"));
    QFont bold = m_frame->font();
    bold.setBold(true);
    m_frame->setFont(bold);
    tv->setFont(font());
}

void TfrmSelGx::showEvent(QShowEvent *event)
{
    TreePicker::showEvent(event);
    // Spontaneous show events, such as restoring from minimized, do not reload, so the selection
    // survives; a show by the program reloads with the current inputs.
    if (!event->spontaneous())
        LoadProcessTree();
}

void TfrmSelGx::LoadProcessTree()
{
    setMultiSelect(MultiSelect);
    m_frame->setTitle(QStringLiteral("工序列表(所属产品规格：") + GzText + QLatin1Char(')'));
    QList<Node> nodes;
    for (const CodeName &p : PickerSearch::processes(m_db, GzCode))
        nodes.append({BracketText(p.code, p.name), p.code, p.name});
    fill(nodes);
}

void TfrmSelGx::takeChoice()
{
    GxCode = chosenCodes().join(QLatin1Char(','));
    GxName = chosenSeconds().join(QLatin1Char(','));
}

/*
 * Common-process picker: each node shows the process name and carries its code and, as second
 * field, the extra value from PickerSearch::commonProcesses. takeChoice() fills GxCode from the
 * codes, GxName from the node texts and GxUnit from the second fields, each joined with commas.
 */
#include "masterdata/SelGxDef.h"

#include "masterdata/PickerSearch.h"

TfrmSelGxDef::TfrmSelGxDef(QSqlDatabase db, QWidget *parent)
    : TreePicker(std::move(db), QStringLiteral("请选择常用工序"), QStringLiteral("工序列表"),
                 QStringLiteral("选中(Enter)"), QStringLiteral("取消(Esc)"), QSize(392, 411), parent)
{
    setObjectName(QStringLiteral("frmSelGxDef"));
    LoadCommonProcessTree();
}

void TfrmSelGxDef::LoadCommonProcessTree()
{
    QList<Node> nodes;
    for (const CodeName &p : PickerSearch::commonProcesses(m_db))
        nodes.append({p.name, p.code, p.extra});
    fill(nodes);
}

void TfrmSelGxDef::takeChoice()
{
    GxCode = chosenCodes().join(QLatin1Char(','));
    GxName = chosenTexts().join(QLatin1Char(','));
    GxUnit = chosenSeconds().join(QLatin1Char(','));
}

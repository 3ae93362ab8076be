/*
 * Department picker on the tree-picker base: the constructor loads every department from
 * PickerSearch::departments as a node whose text is BracketText of code and name, and takeChoice()
 * joins the chosen codes and the chosen nodes' name field with commas into BmCode and BmName.
 */
#include "masterdata/SelBm.h"

#include "masterdata/PickerSearch.h"
#include "store/MyFun.h"

TfrmSelBm::TfrmSelBm(QSqlDatabase db, QWidget *parent)
    : TreePicker(std::move(db), QStringLiteral("请选择部门"), QStringLiteral("部门列表"),
                 QStringLiteral("选中(Enter)"), QStringLiteral("取消(Esc)"), QSize(392, 411), parent)
{
    setObjectName(QStringLiteral("frmSelBm"));
    LoadDepartTree();
}

void TfrmSelBm::LoadDepartTree()
{
    QList<Node> nodes;
    for (const CodeName &d : PickerSearch::departments(m_db))
        nodes.append({BracketText(d.code, d.name), d.code, d.name});
    fill(nodes);
}

void TfrmSelBm::takeChoice()
{
    BmCode = chosenCodes().join(QLatin1Char(','));
    BmName = chosenSeconds().join(QLatin1Char(','));
}

/*
 * Product-spec picker on the search-picker base: a code and name grid framed as the list (F2),
 * refilled by PickerSearch::specSearch on every change of the search text; takeChoice() copies the
 * current row's code and name.
 */
#include "masterdata/SelGz.h"

#include "masterdata/PickerSearch.h"
#include "shell/DataGrid.h"
#include "store/RecordSet.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

TfrmSelGz::TfrmSelGz(QSqlDatabase db, QWidget *parent)
    : SearchPicker(std::move(db), QStringLiteral("请选择产品规格"), QStringLiteral("输入编码或名称"), QSize(726, 422),
                   parent)
{
    setObjectName(QStringLiteral("frmSelGz"));
    grid->addColumn(QStringLiteral("gzcode"), QStringLiteral("规格编码"), 142);
    grid->addColumn(QStringLiteral("gzname"), QStringLiteral("规格名称"), 408);
    auto *frame = new QGroupBox(QStringLiteral("规格列表(F2)"));
    auto *l = new QVBoxLayout(frame);
    l->addWidget(grid);
    m_body->addWidget(frame);
    // Fills the list at once with the result for an empty search, before anything is typed.
    search(QString());
}

void TfrmSelGz::search(const QString &text)
{
    const auto q = PickerSearch::specSearch(text);
    // Each keystroke reopens the record set with the SQL and bound values built for the text.
    m_rs->openQuery(m_db, q.sql, q.binds);
}

void TfrmSelGz::takeChoice()
{
    GzCode = m_rs->value(QStringLiteral("gzcode")).toString();
    GzName = m_rs->value(QStringLiteral("gzname")).toString();
}

bool TfrmSelGz::focusKey(int key)
{
    // Only F2 is used here; F3 and others return false and reach the focused control.
    if (key != Qt::Key_F2)
        return false;
    grid->setFocus();
    return true;
}

/*
 * Edits which catalogue permissions an operator other than admin holds. The constructor fills the
 * check list from Roles::grantable and keeps three lists parallel to its items: the id as text,
 * the name, and the state as loaded. LoadGrants resets every tick and state, then ticks the ids
 * that Roles::granted returns for the operator in the combo box. 全选 and 全清 change only the ticks.
 * btnSaveClick compares the ticks with the loaded states, saves only the differences and closes.
 * An event filter on the list's viewport resizes the item grid so that three columns fit.
 */
#include "shell/OperatorRole.h"
#include "shell/Application.h"

#include "shell/Msg.h"
#include "store/MyFun.h"
#include "store/Operators.h"
#include "store/Session.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmOperatorRole::TfrmOperatorRole(Session &session, QWidget *parent) : QDialog(parent), m_db(session.database())
{
    setObjectName(QStringLiteral("frmOperatorRole"));
    setWindowTitle(QStringLiteral("权限设定"));

    cboName = new QComboBox;
    cboName->setObjectName(QStringLiteral("cboName"));
    cboName->setEditable(false);
    cboName->setMinimumWidth(160);
    btnSelect = new QPushButton(QStringLiteral("全选"));
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnEmpty = new QPushButton(QStringLiteral("全清"));
    btnEmpty->setObjectName(QStringLiteral("btnEmpty"));
    btnSave = new QPushButton(QStringLiteral("保存"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnExit = new QPushButton(QStringLiteral("退出"));
    btnExit->setObjectName(QStringLiteral("btnExit"));

    auto *nameBox = new QVBoxLayout;
    nameBox->setSpacing(4);
    nameBox->addWidget(new QLabel(QStringLiteral("操作员名称")));
    nameBox->addWidget(cboName);
    auto *top = new QHBoxLayout;
    top->addLayout(nameBox);
    top->addStretch(1);
    for (QPushButton *b : {btnSelect, btnEmpty, btnSave, btnExit}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(72);
        top->addWidget(b, 0, Qt::AlignBottom);
    }

    list = new QListWidget;
    list->setObjectName(QStringLiteral("list"));
    // Three columns filled top to bottom, as a multi-column check list does.
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    QFont bold = list->font();
    bold.setBold(true);
    list->setFont(bold);
    // Blue bold text, set both on the palette and on each item below.
    QPalette pal = list->palette();
    pal.setColor(QPalette::Text, QColor(0, 0, 0xFF));
    list->setPalette(pal);

    // Viewport resizes reach eventFilter, which recomputes the column width.
    list->viewport()->installEventFilter(this);

    auto *group = new QGroupBox(QStringLiteral("权限列表"));
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(list);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(group, 1);
    resize(600, 420);

    ConnectGuarded(btnSelect, &QPushButton::clicked, this, &TfrmOperatorRole::btnSelectClick);
    ConnectGuarded(btnEmpty, &QPushButton::clicked, this, &TfrmOperatorRole::btnEmptyClick);
    ConnectGuarded(btnSave, &QPushButton::clicked, this, &TfrmOperatorRole::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);

    // The catalogue first, so that selecting the first operator can tick it.
    for (const RoleRow &role : Roles::grantable(m_db)) {
        // Index i of m_ids, m_names and m_states belongs to list item i, since all four are built
        // in this one loop; every loop below relies on that.
        m_ids << QString::number(role.id);
        m_names << role.name;
        m_states << QStringLiteral("0");
        auto *item = new QListWidgetItem(role.name, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setForeground(QColor(0, 0, 0xFF));
    }
    // admin is left out, so its grants are never edited here. With no other operator the combo has
    // no current item, and LoadGrants and save do nothing.
    cboName->addItems(Operators::namesExceptAdmin(m_db));
    cboName->setCurrentIndex(cboName->count() > 0 ? 0 : -1);
    LoadGrants();
    // Connected only after the first load: addItems above already moved the index from -1 to 0,
    // and the explicit LoadGrants covers that.
    ConnectGuarded(cboName, &QComboBox::currentIndexChanged, this, [this] { LoadGrants(); });
}

void TfrmOperatorRole::LoadGrants()
{
    // States are reset together with the ticks, so a later save compares against this operator's
    // grants, not the previous operator's.
    for (int i = 0; i < list->count(); ++i) {
        list->item(i)->setCheckState(Qt::Unchecked);
        m_states[i] = QStringLiteral("0");
    }
    if (cboName->currentIndex() < 0)
        return;
    for (int roleid : Roles::granted(m_db, cboName->currentText())) {
        // Grants of permissions not listed here are left alone.
        for (int i = 0; i < m_ids.size(); ++i) {
            // Ids are kept as text and compared as numbers; the first matching item is ticked and
            // the search stops.
            if (StrToIntOrZero(m_ids[i]) == roleid) {
                list->item(i)->setCheckState(Qt::Checked);
                m_states[i] = QStringLiteral("1");
                break;
            }
        }
    }
}

void TfrmOperatorRole::setAllChecked(bool checked)
{
    // Changes ticks only: m_states keeps the loaded grants, so save still sees which ticks
    // changed.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TfrmOperatorRole::btnSelectClick()
{
    setAllChecked(true);
}

void TfrmOperatorRole::btnEmptyClick()
{
    setAllChecked(false);
}

void TfrmOperatorRole::btnSaveClick()
{
    if (cboName->currentIndex() < 0)
        return;
    // Example: loaded states 1,0,0 and ticks now off,on,off give withdrawn = [first id] and added
    // = [second id]; the unchanged third item is not written.
    QList<int> added, withdrawn;
    for (int i = 0; i < list->count(); ++i) {
        const QString now = list->item(i)->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
        if (now == m_states[i])
            continue;
        (now == QStringLiteral("1") ? added : withdrawn) << StrToIntOrZero(m_ids[i]);
    }
    // Saved for the operator named in the combo; the dialog then closes, so no reload follows.
    Roles::saveGrants(m_db, cboName->currentText(), added, withdrawn);
    Msg::inform(QStringLiteral("权限保存成功"));
    accept();
}

bool TfrmOperatorRole::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list->viewport() && event->type() == QEvent::Resize)
        layOutColumns();
    // The base handler still receives the event; the filter only adds the column layout.
    return QDialog::eventFilter(watched, event);
}

void TfrmOperatorRole::layOutColumns()
{
    // A little under a third, so that three columns fit without a scroll bar.
    const int width = (list->viewport()->width() - 2) / 3;
    // Each cell is one text line high plus 8 pixels.
    const int height = list->fontMetrics().height() + 8;
    // A 560-pixel viewport gives cells 186 wide. A viewport narrower than 3 pixels gives width 0,
    // and the grid size is then left as it was.
    if (width > 0)
        list->setGridSize(QSize(width, height));
}

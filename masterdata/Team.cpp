/*
 * Two dialogs for teams. TfrmTeam lists every team from Teams::all in a read-only record set built
 * in memory, keeping m_teams in the same order as its rows so the current row indexes its TeamRow;
 * its toolbar adds, modifies and deletes teams and asks for team cards through cardsRequested.
 * TfrmTeamMdy edits one team's code, name and members with their coefficients, refuses through
 * typed() and Teams::check, and saves with Teams::save against the team as read, which can throw
 * StaleDataError. After each edit or delete the list is reread and a team reselected by code or
 * position.
 */
#include "masterdata/Team.h"

#include "masterdata/SelWorker.h"
#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/DialogParts.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/ToolBars.h"
#include "store/AppError.h"
#include "store/CodeKey.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/RecordSet.h"
#include "store/Session.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Shortest text that reads back as the same value: 1.0 gives "1", 0.5 gives "0.5".
QString shareText(double v)
{
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

} // namespace

TfrmTeam::TfrmTeam(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_db(session.database()), qry(new RecordSet(this))
{
    setObjectName(QStringLiteral("frmTeam"));
    setWindowTitle(QStringLiteral("班组设置"));

    m_toolBar = new QToolBar;
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    ToolBars::setUp(m_toolBar);
    using K = ToolIcons::Kind;
    // Each entry supplies the action's object name, caption, icon and slot; the loop creates and
    // connects them all the same way.
    const struct {
        const char *name, *caption;
        K icon;
        void (TfrmTeam::*slot)();
    } tools[] = {{"btnAdd", "增加", K::Add, &TfrmTeam::btnAddClick},
                 {"btnModify", "修改", K::Modify, &TfrmTeam::btnModifyClick},
                 {"btnDelete", "删除", K::Delete, &TfrmTeam::btnDeleteClick},
                 {"btnCards", "班组卡", K::Print, &TfrmTeam::btnCardsClick}};
    for (const auto &t : tools) {
        QAction *a = ToolBars::addButton(m_toolBar, QString::fromLatin1(t.name), QString::fromUtf8(t.caption), t.icon);
        ConnectGuarded(a, &QAction::triggered, this, t.slot);
    }
    m_toolBar->addSeparator();
    QAction *exit = ToolBars::addButton(m_toolBar, QStringLiteral("btnExit"), QStringLiteral("退出"), K::Exit);
    connect(exit, &QAction::triggered, this, &QDialog::reject);
    // Shift+F10 or the menu key: the commands as a menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addActions(m_toolBar->actions());

    auto *title = DialogParts::titleLabel(QStringLiteral("班组设置"));
    title->setAlignment(Qt::AlignCenter);
    auto *hint = new QLabel(QStringLiteral("班组计件按出勤成员平均分配、按分配系数或按工时分配；"
                                           "各成员的金额之和等于班组金额。"));
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);

    // The record set's fields are declared here and its rows appended by OpenList(); read-only
    // keeps the grid from editing them.
    qry->setReadOnly(true);
    qry->addField(QStringLiteral("tmcode"), FieldType::Text, FieldLimits::Code);
    qry->addField(QStringLiteral("tmname"), FieldType::Text, FieldLimits::TeamName);
    qry->addField(QStringLiteral("n"), FieldType::Integer);
    qry->addField(QStringLiteral("members"), FieldType::Text, 4000);

    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(qry);
    grid->addColumn(QStringLiteral("tmcode"), QStringLiteral("班组代码"), 90);
    grid->addColumn(QStringLiteral("tmname"), QStringLiteral("班组名称"), 150);
    grid->addColumn(QStringLiteral("n"), QStringLiteral("人数"), 50);
    grid->addColumn(QStringLiteral("members"), QStringLiteral("成员（分配系数）"), 420);
    ConnectGuarded(grid, &QAbstractItemView::doubleClicked, this, &TfrmTeam::btnModifyClick);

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
    resize(780, 460);

    Guarded([&] { OpenList(); });
    grid->setFocus();
}

void TfrmTeam::OpenList(const QString &code)
{
    // Rows are appended in m_teams order, so record row i shows m_teams[i]; hasRow() and
    // currentTeam() depend on this.
    m_teams = Teams::all(m_db);
    // Read-only is lifted only while the rows are appended, then restored.
    const bool was = qry->isReadOnly();
    qry->close();
    qry->open();
    qry->setReadOnly(false);
    for (const TeamRow &team : std::as_const(m_teams)) {
        const QStringList names = Teams::memberNames(m_db, team);
        QStringList members;
        // Each member appears as its name, or its code when no name is found, with its
        // coefficient: codes A (no name, 1) and B (named, 0.5) give "A（1）、name（0.5）".
        for (qsizetype i = 0; i < team.members.size(); ++i)
            members << QStringLiteral("%1（%2）")
                           .arg(names.value(i).isEmpty() ? team.members[i].wkcode : names.value(i),
                                shareText(team.members[i].share));
        qry->append();
        qry->setValue(QStringLiteral("tmcode"), team.tmcode);
        qry->setValue(QStringLiteral("tmname"), team.tmname);
        qry->setValue(QStringLiteral("n"), int(team.members.size()));
        qry->setValue(QStringLiteral("members"), members.join(QStringLiteral("、")));
        qry->post();
    }
    qry->setReadOnly(was);
    // Row 0 unless a team's code matches code; an empty or vanished code thus selects the first
    // team.
    int at = 0;
    for (int row = 0; row < int(m_teams.size()); ++row)
        if (SameCode(m_teams[row].tmcode, code))
            at = row;
    // An empty list gets no current row.
    if (!m_teams.isEmpty())
        qry->setCurrentRow(at);
}

bool TfrmTeam::hasRow() const
{
    // Also checks the row against m_teams, so an index beyond the teams read is never used.
    return qry->isOpen() && qry->currentRow() >= 0 && qry->currentRow() < int(m_teams.size());
}

TeamRow TfrmTeam::currentTeam() const
{
    // An empty TeamRow when there is no current row.
    return hasRow() ? m_teams[qry->currentRow()] : TeamRow{};
}

void TfrmTeam::btnAddClick()
{
    TfrmTeamMdy dlg(m_session, EditMode::Add, {}, this);
    ExecModal(&dlg);
    // A saved team is selected by its new code; a canceled add keeps the team that was current,
    // read before the list is reopened.
    OpenList(dlg.saved().tmcode.isEmpty() ? currentTeam().tmcode : dlg.saved().tmcode);
    grid->setFocus();
}

void TfrmTeam::btnModifyClick()
{
    if (!hasRow())
        return;
    const TeamRow read = currentTeam();
    TfrmTeamMdy dlg(m_session, EditMode::Modify, read, this);
    ExecModal(&dlg);
    // Also after 取消: a save refused because the team changed meanwhile shows it as it is now.
    OpenList(read.tmcode);
    grid->setFocus();
}

void TfrmTeam::btnDeleteClick()
{
    if (!hasRow())
        return;
    const TeamRow read = currentTeam();
    // A team that may not be deleted is refused before the operator is asked.
    if (const QString refusal = Teams::checkDelete(m_db, read.tmcode); !refusal.isEmpty()) {
        Msg::refuse(refusal);
        return;
    }
    if (!Msg::ask(QStringLiteral("确定要删除班组“%1”吗？").arg(BracketText(read.tmcode, read.tmname))))
        return;
    // Kept so the selection lands on the team that moves up into this row, or on the last one when
    // the deleted team was last.
    const int at = qry->currentRow();
    // A refusal is shown and the list is reread either way, so a team changed or deleted elsewhere
    // appears as it now is.
    try {
        Teams::remove(m_db, read);
    } catch (const StaleDataError &e) {
        Msg::refuse(e.message());
    } catch (const AppError &e) {
        Msg::refuse(e.message());
    }
    OpenList();
    if (!m_teams.isEmpty())
        qry->setCurrentRowOrLast(at);
    grid->setFocus();
}

void TfrmTeam::btnCardsClick()
{
    if (!hasRow())
        return;
    const TeamRow team = currentTeam();
    const QStringList one{team.tmcode};
    // Yes sends only this team's code; No sends an empty list, which the message offers as all
    // teams.
    emit cardsRequested(
        Msg::ask(QStringLiteral("只打印当前班组“%1”的班组卡吗？\n（选“否”打印全部班组的班组卡）")
                     .arg(BracketText(team.tmcode, team.tmname)))
            ? one
            : QStringList());
    grid->setFocus();
}

// ---------------------------------------------------------------------------------------------

TfrmTeamMdy::TfrmTeamMdy(Session &session, EditMode mode, const TeamRow &read, QWidget *parent)
    : QDialog(parent), m_session(session), m_mode(mode), m_read(read)
{
    setObjectName(QStringLiteral("frmTeamMdy"));
    setWindowTitle(mode == EditMode::Add ? QStringLiteral("增加班组") : QStringLiteral("修改班组"));

    // In add mode read is empty, so the fields start blank; in modify mode the code, the team's
    // key, cannot be edited.
    edtCode = new QLineEdit(read.tmcode);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setMaxLength(FieldLimits::Code);
    edtCode->setReadOnly(mode == EditMode::Modify);
    edtName = new QLineEdit(read.tmname);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(FieldLimits::TeamName);

    grdMembers = new QTableWidget(0, 3);
    grdMembers->setObjectName(QStringLiteral("grdMembers"));
    grdMembers->setHorizontalHeaderLabels({QStringLiteral("员工代码"), QStringLiteral("姓名"), QStringLiteral("分配系数")});
    grdMembers->verticalHeader()->setVisible(false);
    grdMembers->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdMembers->setSelectionMode(QAbstractItemView::SingleSelection);
    grdMembers->setColumnWidth(0, 100);
    grdMembers->setColumnWidth(1, 160);
    grdMembers->horizontalHeader()->setStretchLastSection(true);
    grdMembers->setMinimumHeight(220);
    // Names are matched to members by index; a missing name gives empty text.
    const QStringList names = Teams::memberNames(session.database(), read);
    for (qsizetype i = 0; i < read.members.size(); ++i) {
        addMember(read.members[i].wkcode, names.value(i));
        // addMember() inserts below the current row and makes the new row current, so members land
        // in read order (first at row 0, each next below it) and row i is member i.
        grdMembers->item(int(i), 2)->setText(shareText(read.members[i].share));
    }

    btnAddMember = new QPushButton(QStringLiteral("增加成员(Ins)"));
    btnAddMember->setObjectName(QStringLiteral("btnAddMember"));
    btnAddMember->setToolTip(QStringLiteral("增加成员（Insert）"));
    btnDelMember = new QPushButton(QStringLiteral("删除成员"));
    btnDelMember->setObjectName(QStringLiteral("btnDelMember"));
    btnDelMember->setToolTip(QStringLiteral("删除成员（Ctrl+Delete）"));
    auto *memberButtons = new QVBoxLayout;
    memberButtons->addWidget(btnAddMember);
    memberButtons->addWidget(btnDelMember);
    memberButtons->addStretch(1);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(9);
    fields->addWidget(new QLabel(QStringLiteral("班组代码")), 0, 0);
    fields->addWidget(edtCode, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("班组名称")), 1, 0);
    fields->addWidget(edtName, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("成　　员")), 2, 0, Qt::AlignTop);
    fields->addWidget(grdMembers, 2, 1);
    fields->addLayout(memberButtons, 2, 2);

    DialogParts::finish(this, nullptr, fields,
                        DialogParts::buttonRow(&btnYes, QStringLiteral("btnYes"), QStringLiteral("保存"), &btnCancel,
                                               QStringLiteral("btnCancel"), QStringLiteral("取消")),
                        560);
    btnYes->setToolTip(QStringLiteral("保存（Ctrl+S）"));
    setTabOrder(edtCode, edtName);
    setTabOrder(edtName, grdMembers);
    setTabOrder(grdMembers, btnAddMember);
    setTabOrder(btnAddMember, btnDelMember);
    setTabOrder(btnDelMember, btnYes);
    setTabOrder(btnYes, btnCancel);

    ConnectGuarded(btnYes, &QPushButton::clicked, this, &TfrmTeamMdy::btnYesClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(btnAddMember, &QPushButton::clicked, this, &TfrmTeamMdy::btnAddMemberClick);
    ConnectGuarded(btnDelMember, &QPushButton::clicked, this, &TfrmTeamMdy::btnDelMemberClick);
    const struct {
        QKeySequence key;
        QPushButton *button;
    } keys[] = {{QKeySequence(Qt::CTRL | Qt::Key_S), btnYes},
                {QKeySequence(Qt::Key_Insert), btnAddMember},
                {QKeySequence(Qt::CTRL | Qt::Key_Delete), btnDelMember}};
    // Each shortcut clicks its button, so keyboard and mouse go through the same slot.
    for (const auto &k : keys) {
        auto *shortcut = new QShortcut(k.key, this);
        QPushButton *b = k.button;
        connect(shortcut, &QShortcut::activated, b, [b] { b->click(); });
    }
    (mode == EditMode::Add ? edtCode : edtName)->setFocus();
}

void TfrmTeamMdy::addMember(const QString &wkcode, const QString &wkname)
{
    // The new row goes just below the current one, or at the end when none is current; code and
    // name are locked, and only the coefficient, default 1, can be edited.
    const int row = grdMembers->currentRow() < 0 ? grdMembers->rowCount() : grdMembers->currentRow() + 1;
    grdMembers->insertRow(row);
    auto *code = new QTableWidgetItem(wkcode);
    code->setFlags(code->flags() & ~Qt::ItemIsEditable);
    auto *name = new QTableWidgetItem(wkname);
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    auto *share = new QTableWidgetItem(QStringLiteral("1"));
    share->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grdMembers->setItem(row, 0, code);
    grdMembers->setItem(row, 1, name);
    grdMembers->setItem(row, 2, share);
    grdMembers->setCurrentCell(row, 2);
}

void TfrmTeamMdy::btnAddMemberClick()
{
    TfrmSelWorker picker(m_session.database(), TfrmSelWorker::personalDataFor(m_session), this);
    // A canceled pick or one without a code adds nothing.
    if (ExecModal(&picker) != QDialog::Accepted || picker.WkCode.isEmpty())
        return;
    // A worker already in the team is refused and its row made current instead.
    for (int row = 0; row < grdMembers->rowCount(); ++row)
        if (SameCode(grdMembers->item(row, 0)->text(), picker.WkCode)) {
            Msg::refuse(QStringLiteral("员工%1已是班组成员").arg(BracketText(picker.WkCode, picker.WkName)));
            grdMembers->setCurrentCell(row, 2);
            return;
        }
    addMember(picker.WkCode, picker.WkName);
    grdMembers->setFocus();
}

void TfrmTeamMdy::btnDelMemberClick()
{
    const int row = grdMembers->currentRow();
    if (row < 0)
        return;
    grdMembers->removeRow(row);
    // The row that moved up becomes current, or the new last row: deleting row 2 of 3 leaves 2
    // rows and selects row 1.
    if (grdMembers->rowCount() > 0)
        grdMembers->setCurrentCell(std::min(row, grdMembers->rowCount() - 1), 2);
    grdMembers->setFocus();
}

TeamRow TfrmTeamMdy::typed(QString *refusal) const
{
    TeamRow row{edtCode->text().trimmed(), edtName->text().trimmed(), {}};
    for (int r = 0; r < grdMembers->rowCount(); ++r) {
        const QString text = grdMembers->item(r, 2)->text().trimmed();
        bool ok = false;
        const double share = text.toDouble(&ok);
        if (!ok && refusal->isEmpty())
            *refusal = QStringLiteral("第%1位成员的分配系数不正确").arg(r + 1);
        row.members.append({grdMembers->item(r, 0)->text(), share});
    }
    return row;
}

void TfrmTeamMdy::btnYesClick()
{
    // A coefficient still being typed counts: its editor hands it over as it loses the focus.
    btnYes->setFocus();
    QString refusal;
    const TeamRow row = typed(&refusal);
    // Teams::check runs only when every coefficient was read as a number.
    if (refusal.isEmpty())
        refusal = Teams::check(m_session.database(), m_mode, row);
    if (!refusal.isEmpty()) {
        Msg::refuse(refusal);
        return;
    }
    try {
        // On StaleDataError the dialog closes as rejected; the list reread by btnModifyClick then
        // shows the team as stored.
        Teams::save(m_session.database(), m_mode, row, m_read);
    } catch (const StaleDataError &e) {
        Msg::refuse(e.message());
        reject();
        return;
    }
    // saved() stays empty unless this runs; btnAddClick uses it to select the new team.
    m_saved = row;
    accept();
}

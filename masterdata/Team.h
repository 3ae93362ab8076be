#pragma once

#include "masterdata/Teams.h"

#include <QDialog>
#include <QSqlDatabase>

class DataGrid;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolBar;
class RecordSet;
class Session;

// 班组设置: the teams of team piece-work, each with its members and their share coefficients.
// "增加" and "修改" open the team's dialog, "删除" deletes a team no record names, after asking.
// "班组卡" asks for the cards of the current team (or of every team) to be printed: the wiring
// answers cardsRequested with the card sheet's preview.
class TfrmTeam : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTeam(Session &session, QWidget *parent = nullptr);

    RecordSet *teams() const { return qry; }
    DataGrid *teamGrid() const { return grid; }
    QToolBar *toolBar() const { return m_toolBar; }

    // Reads the teams again and goes to the team with this code (the first when none).
    void OpenList(const QString &code = QString());

public slots:
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    void btnCardsClick();

signals:
    // The team cards of these teams (every team's when empty).
    void cardsRequested(const QStringList &tmcodes);

private:
    bool hasRow() const;
    TeamRow currentTeam() const;

    Session &m_session;
    QSqlDatabase m_db;
    QToolBar *m_toolBar;
    DataGrid *grid;
    RecordSet *qry;
    QList<TeamRow> m_teams; // as read, in the list's order
};

// 增加班组 / 修改班组: code and name, and the members in order with their coefficients. A member is
// added with the worker picker (增加成员, Insert) and taken out with 删除成员; the coefficient is
// typed into its cell. Saving goes through Teams; a refusal keeps every field.
class TfrmTeamMdy : public QDialog {
    Q_OBJECT
public:
    TfrmTeamMdy(Session &session, EditMode mode, const TeamRow &read, QWidget *parent = nullptr);

    // The team as saved; empty code while nothing was saved.
    const TeamRow &saved() const { return m_saved; }

    QLineEdit *edtCode;
    QLineEdit *edtName;
    QTableWidget *grdMembers;
    QPushButton *btnAddMember;
    QPushButton *btnDelMember;
    QPushButton *btnYes;
    QPushButton *btnCancel;

    // Puts a worker into the members' list (after the current row), coefficient 1.
    void addMember(const QString &wkcode, const QString &wkname);

public slots:
    void btnYesClick();
    void btnAddMemberClick();
    void btnDelMemberClick();

private:
    TeamRow typed(QString *refusal) const;

    Session &m_session;
    EditMode m_mode;
    TeamRow m_read;
    TeamRow m_saved;
};

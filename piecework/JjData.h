#pragma once

#include "piecework/TeamRecords.h"
#include "shell/MdiChild.h"
#include "store/WageMonth.h"

#include <QSqlDatabase>
#include <memory>

class DataGrid;
class PieceworkFilterPanel;
class PieceworkNames;
class QAction;
class RecordSet;
class Session;

// 计件数据录入 / 计件数据查询: the piece-work records of a date range, narrowed by spec,
// processes, department and worker, with names, units and footer totals. Entry mode adds,
// corrects (also by double click) and deletes through TfrmJjDataMdy and PieceworkRecords;
// query mode only looks. On the list Enter or F2 corrects the current record and Delete deletes
// it. Records added or corrected show in the list at once (a new one at the end); 刷新 reads
// the list again. 录入员 is a column offered hidden. Hidden columns are kept per mode under "JjData0" and
// "JjData1".
class TfrmJjData : public MdiChild {
    Q_OBJECT
public:
    explicit TfrmJjData(Session &session, QWidget *parent = nullptr);
    ~TfrmJjData() override;

    void setQueryMode(int mode) override;
    void RunQuery() override;

    RecordSet *records() const { return m_rs; }
    DataGrid *recordGrid() const { return grid; }
    PieceworkFilterPanel *filters() const { return m_filters; }

    // "日期：" + start + "至" + end + "    单位：" + company name, dates in the short form.
    QString printSubtitle() const;

signals:
    // The 对账单 of a worker for a month: it draws on piece-work and wages alike, so the window only
    // asks for it and the program wires the preview.
    void statementRequested(const QString &wkcode, const WageMonth &month);

public slots:
    void btnRefreshClick();
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    void btnPrintClick();
    // 对账单: the statement of the current row's worker for the month the date range starts in.
    void btnStatementClick();
    void btnSetupClick();
    void btnExportClick();
    // 班组: a record for a team, split among its members present (TfrmTeamJjMdy).
    void btnTeamClick();

protected:
    // Enter, F2 and Delete on the list.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString setupSection() const;
    // A member's record of a team record is corrected or deleted with the whole team record.
    void modifyTeamRecord(const PieceworkRow &part);
    void deleteTeamRecord(const PieceworkRow &part);
    void showTeamRecord(const TeamRecord &rec);
    void showSavedRecord(const PieceworkRow &row);
    // Under the 类别 column: the quantity and amount of the listed records made in overtime.
    void showOvertimeTotals();

    Session &m_session;
    QSqlDatabase m_db;
    std::shared_ptr<PieceworkNames> m_names;
    PieceworkFilterPanel *m_filters;
    RecordSet *m_rs;
    int m_kindColumn = -1;
    DataGrid *grid;
    QAction *m_add;
    QAction *m_modify;
    QAction *m_delete;
    QAction *m_team;
};

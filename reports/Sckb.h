#pragma once

#include "piecework/PieceworkRecords.h"
#include "reports/Dashboard.h"
#include "shell/MdiChild.h"

#include <QList>
#include <QSqlDatabase>

class ChartPanel;
class PieceworkFilterPanel;
class QAction;
class QComboBox;
class QTabWidget;
class Session;

// 生产看板: the output and wages of a period as charts, one tab each (Dashboard): output per
// working day, the workers' ranking, amount per process, an order's progress, wages per
// department and month. The filters are the piece-work windows' (dates, order, spec,
// department); 刷新 reads the shown chart anew and the others when their tab is opened. A
// click on a bar (or Enter on a row of numbers) opens the piece-work register filtered to it,
// for an operator who may query piece-work. Each chart prints, saves as a PNG or PDF file, and
// shows and exports the numbers behind it.
class TfrmSckb : public MdiChild {
    Q_OBJECT
public:
    explicit TfrmSckb(Session &session, QWidget *parent = nullptr);
    ~TfrmSckb() override;

    PieceworkFilterPanel *filters() const { return m_filters; }
    QTabWidget *tabs() const { return m_tabs; }
    ChartPanel *panel(DashboardKind kind) const;
    ChartPanel *currentPanel() const;
    DashboardKind currentKind() const;
    QComboBox *itemBox() const { return cboItem; }
    // The chart's filter as the fields stand.
    DashboardFilter chartFilter() const;

signals:
    // The register of the records behind a bar; the program opens it (app/Forms.cpp).
    void registerRequested(const PieceworkFilter &filter);

public slots:
    void btnRefreshClick();
    void btnPrintClick();
    void btnSavePictureClick();
    void btnNumbersClick();
    void btnExportClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showKind(DashboardKind kind);
    void openBehind(const std::optional<PieceworkFilter> &filter);
    void fillItems();

    Session &m_session;
    QSqlDatabase m_db;
    PieceworkFilterPanel *m_filters;
    QTabWidget *m_tabs;
    QComboBox *cboItem;
    QAction *m_numbers;
    QList<DashboardKind> m_kinds;
    QList<ChartPanel *> m_panels;
    QList<DashboardChart> m_charts;
    QList<bool> m_fresh;
    DashboardFilter m_shownFilter;
    bool m_shownOnce = false;
};

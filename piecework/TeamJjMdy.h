#pragma once

#include "piecework/TeamRecords.h"

#include <QDialog>

class NumberEdit;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class Session;

// 增加班组计件 / 修改班组计件: one record for a team that did a process together. The clerk picks
// the day, the team, the spec and process, the kind of overtime (none by default), how it is
// split (equal shares, the members' coefficients or hours typed per member) and the quantity;
// the members' list ticks who was present and shows each one's part as it will be saved (the
// parts add up to the team's amount). The price is the book's price of the day, times the rate
// of the overtime kind. Saving goes through TeamRecords: the members' records change with it.
class TfrmTeamJjMdy : public QDialog {
    Q_OBJECT
public:
    TfrmTeamJjMdy(Session &session, EditMode mode, const TeamRecord &read = {}, QWidget *parent = nullptr);

    // The record as saved; tid 0 while nothing was saved.
    const TeamRecord &saved() const { return m_saved; }
    // The record as the fields hold it, with its parts split.
    TeamRecord record() const;

    QDateEdit *edtDt;
    QComboBox *cboTeam;
    QComboBox *cboGz;
    QComboBox *cboGx;
    QComboBox *cboJb;
    QComboBox *cboSplit;
    NumberEdit *edtPrice;
    NumberEdit *edtSl;
    NumberEdit *edtJe;
    QLabel *lblPriceNote;
    QTableWidget *grdParts;
    QPushButton *btnYes;
    QPushButton *btnCancel;

public slots:
    void btnYesClick();

private:
    void fillProcesses();
    void fillMembers();
    void fillPrice();
    void showParts();

    Session &m_session;
    EditMode m_mode;
    TeamRecord m_read;
    TeamRecord m_saved;
    bool m_loading = false;
};

#pragma once

#include "store/Operators.h"

#include <QDialog>
#include <QSqlDatabase>

class QPushButton;
class QStandardItemModel;
class QTableView;
class Session;

// The operator list: create accounts (through TfrmOperatorAdd) and delete them. Deleting
// an account keeps its grants.
class TfrmOperator : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOperator(Session &session, QWidget *parent = nullptr);

    // Re-reads the list in operator-number order; the first row becomes current.
    void OpenList();
    QList<OperatorRow> rows() const { return m_rows; }

public slots:
    void btnAppendClick();
    void btnDelClick();

private:
    QSqlDatabase m_db;
    QList<OperatorRow> m_rows;
    QStandardItemModel *m_model;
    QTableView *grid;
    QPushButton *btnAppend;
    QPushButton *btnDel;
    QPushButton *btnClose;
};

#pragma once

#include "piecework/Orders.h"

#include <QDialog>

class QLabel;
class QTableWidget;

// 生产进度 of one order: each process of its spec against each bundle (a done cell names the
// worker who claimed the stub and when, an open cell is empty), the pieces done and left per
// process, and the bundles not finished.
class TfrmScjd : public QDialog {
    Q_OBJECT
public:
    TfrmScjd(const OrderProgress &progress, QWidget *parent = nullptr);

    QTableWidget *cellGrid() const { return tblCells; }
    QTableWidget *processGrid() const { return tblProcesses; }
    QString unfinishedText() const;

private:
    QTableWidget *tblCells;
    QTableWidget *tblProcesses;
    QLabel *lblUnfinished;
};

#pragma once

#include "masterdata/SearchPicker.h"

class QTreeWidget;

// Picks a worker by code or name (employed or not), or from a department chosen in the tree
// on the left. F2 goes to the tree, F3 to the list.
class TfrmSelWorker : public SearchPicker {
    Q_OBJECT
public:
    explicit TfrmSelWorker(QSqlDatabase db, QWidget *parent = nullptr);

    QString WkCode;
    QString WkName;

    void LoadDepartTree();

protected:
    void search(const QString &text) override;
    void takeChoice() override;
    bool focusKey(int key) override;

private:
    QTreeWidget *tv;
};

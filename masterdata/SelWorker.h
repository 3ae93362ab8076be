#pragma once

#include "masterdata/SearchPicker.h"

class QTreeWidget;
class Session;

// Picks a worker by code or name (employed or not), or from a department chosen in the tree
// on the left. F2 goes to the tree, F3 to the list.
class TfrmSelWorker : public SearchPicker {
    Q_OBJECT
public:
    // Identity number, address, phone and bank account are personal data: the list shows them only
    // to an operator who may open the worker roster.
    enum class PersonalData { Hidden, Shown };
    explicit TfrmSelWorker(QSqlDatabase db, QWidget *parent = nullptr);
    TfrmSelWorker(QSqlDatabase db, PersonalData personal, QWidget *parent = nullptr);
    // What a session's operator may see.
    static PersonalData personalDataFor(const Session &session);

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

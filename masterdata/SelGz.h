#pragma once

#include "masterdata/SearchPicker.h"

// Picks a product spec by code or name. F2 goes to the list.
class TfrmSelGz : public SearchPicker {
    Q_OBJECT
public:
    explicit TfrmSelGz(QSqlDatabase db, QWidget *parent = nullptr);

    QString GzCode;
    QString GzName;

protected:
    void search(const QString &text) override;
    void takeChoice() override;
    bool focusKey(int key) override;
};

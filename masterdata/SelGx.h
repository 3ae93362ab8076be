#pragma once

#include "masterdata/TreePicker.h"

// Picks one process of a spec, or several (MultiSelect). Results joined with "," when several.
class TfrmSelGx : public TreePicker {
    Q_OBJECT
public:
    explicit TfrmSelGx(QSqlDatabase db, QWidget *parent = nullptr);

    // Inputs, set before showing.
    QString GzCode;
    QString GzText;
    bool MultiSelect = false;

    // Results, valid after OK.
    QString GxCode;
    QString GxName;

    // Fills the tree from GzCode; runs when the dialog is shown.
    void LoadProcessTree();

protected:
    void showEvent(QShowEvent *event) override;
    void takeChoice() override;
};

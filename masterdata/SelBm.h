/*
 * Declares the department picker; BmCode and BmName hold the comma-joined choice after
 * takeChoice().
 */
#pragma once

#include "masterdata/TreePicker.h"

// Picks a department.
class TfrmSelBm : public TreePicker {
    Q_OBJECT
public:
    explicit TfrmSelBm(QSqlDatabase db, QWidget *parent = nullptr);

    QString BmCode;
    QString BmName;

    void LoadDepartTree();

protected:
    void takeChoice() override;
};

#pragma once

#include "masterdata/TreePicker.h"

// Picks common processes: the tree shows their names; the results carry codes, names and
// units. Callers that split the results again should use chosenCodes()/chosenTexts()/
// chosenSeconds(), which keep a comma inside a name or unit intact.
class TfrmSelGxDef : public TreePicker {
    Q_OBJECT
public:
    explicit TfrmSelGxDef(QSqlDatabase db, QWidget *parent = nullptr);

    QString GxCode;
    QString GxName;
    QString GxUnit;

    void LoadCommonProcessTree();

protected:
    void takeChoice() override;
};

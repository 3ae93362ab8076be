#pragma once

#include "store/EditMode.h"
#include "wages/Formulas.h"

#include <QDialog>
#include <QSqlDatabase>

struct FormulaFinding;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// The formula editor: the target item, the formula and its condition. Operators, item codes,
// wage parameters and functions go from buttons and from the lists of source items, parameters
// and functions into whichever
// of the two fields "编辑选项" makes active, at its caret (at the end unless the user moved it):
// a function goes in with its parentheses and the caret between them, so that the next item
// chosen becomes its argument. Numbers are typed. On "确定" the texts are checked against the
// item list, and a formula with findings is saved only when the user says so.
class TfrmGzgsMdy : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGzgsMdy(QSqlDatabase db, QWidget *parent = nullptr);

    EditMode Mode = EditMode::Add;
    int Xh = 0; // the formula being modified

    // Modify mode: the target chosen by its "[fname]xmname" text (none when it is not listed),
    // the formula and the condition.
    void setFormula(const FormulaRow &row);

    // The field the buttons act on: edtGs with "公式" chosen, edtCon with "条件".
    QLineEdit *activeField() const;

public slots:
    void btnYesClick();

private:
    void FillItems();
    void rgOptionClick();
    void operatorClick(const QString &op);
    void btnAddClick();
    void btnFuncClick();
    void btnParamClick();
    void btnClearClick();
    // Puts text in at the active field's caret, the caret then `back` characters before its end.
    void insertIntoActive(const QString &text, int back = 0);
    bool Save();
    void showFinding(const FormulaFinding &finding);

    QSqlDatabase m_db;
    FormulaRow m_read; // modify: the formula as the editor was filled
    QList<WageItem> m_items;
    QStringList m_parameters; // the wage parameters' names
    QComboBox *cboDest;
    QLabel *lblGs, *lblCon;
    QLineEdit *edtGs, *edtCon;
    QListWidget *lstSrc, *lstParam, *lstFunc;
    QGroupBox *rgOption;
    QRadioButton *rbGs, *rbCon;
    QPushButton *btnAdd, *btnParam, *btnFunc, *btnClear, *btnYes, *btnCancel;
};

#pragma once

#include "store/EditMode.h"
#include "wages/WageParams.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

// One value of a wage parameter: its name (a parameter of the list, or a new one typed), the day
// it is valid from, the number and a note. Adding keeps the dialog open for the next value;
// modifying changes the value read (its date, number or note; the name stays) and closes.
// Closing with a value typed and not saved (Esc, "取消", the close box) asks whether to save it.
class TfrmGzcsMdy : public QDialog {
    Q_OBJECT
public:
    TfrmGzcsMdy(QSqlDatabase db, const QDate &today, QWidget *parent = nullptr);

    EditMode Mode = EditMode::Add;

    // Add: the name proposed (the parameter the list stood on); modify: the value read.
    void setName(const QString &name);
    void setRow(const WageParamRow &row);

    // The values added or the value modified, in order, so the list can go to the last.
    const QList<WageParamRow> &saved() const { return m_saved; }

public slots:
    void btnYesClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool Save();
    // Something typed is not saved yet.
    bool modified() const;
    // The user closes the dialog: true when it may go. Typed values are asked about first; "是"
    // saves them (and a modify dialog then closes by itself).
    bool cancelAllowed();

    QSqlDatabase m_db;
    WageParamRow m_read;
    QList<WageParamRow> m_saved;
    QComboBox *cboName;
    QDateEdit *edtFrom;
    QLineEdit *edtValue, *edtNote;
    QPushButton *btnYes, *btnCancel;
};

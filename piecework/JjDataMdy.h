#pragma once

#include "piecework/PieceworkRecords.h"

#include <QDate>
#include <QDialog>

class NumberEdit;
class PickEdit;
class PieceworkNames;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class Session;

// 计件数据录入: keys in piece-work records one after another (add) or corrects one (modify).
//
// Worker, spec and process each take three ways of input: the picker button; Enter in the
// empty field (the same picker); a code fragment and Enter (one match is taken, several open
// the picker, none empties the field and says beside it what was not found). The worker field
// also takes a name, or part of one, when no code contains the text. A new spec empties the
// process, and an emptied process empties unit and price, so the price on screen always
// belongs to the process on screen. The amount is price times quantity in cents, recomputed
// whenever either changes; the quantity takes up to 4 decimals.
//
// Saving goes through PieceworkRecords; each saved record is announced (saved), and the
// register reads it again from the database. Beyond its refusals an empty quantity is refused, and the clerk is asked once
// before a record for a day after the business date or before its month (the date shows red,
// with a note) and once before one for a worker who has left. A refused or failed save keeps
// every field, so the clerk can put it right and save again; nothing is announced then.
// After an add the dialog stays open for the next record: the quantity starts again at 0, the
// worker is kept when its lock is ticked, otherwise the spec and process are kept when theirs
// is. F7 and F8 tick the locks.
class TfrmJjDataMdy : public QDialog {
    Q_OBJECT
public:
    TfrmJjDataMdy(Session &session, QWidget *parent = nullptr);
    ~TfrmJjDataMdy() override;

    EditMode Mode = EditMode::Add;
    // While set, the change handlers of spec, process, price and quantity do nothing.
    bool Loading = false;

    // Modify mode: fills the fields from the record, with the names the register shows (a
    // field holds the bracketed code alone when the code has no name any more). The stored
    // amount is shown and saved unchanged unless price or quantity is changed.
    void loadRow(const PieceworkRow &row, const PieceworkNames &names);

    bool CheckInput();
    bool SaveRecord();
    void FillUnitAndPrice();

    QDateEdit *edtDt;
    PickEdit *edtWorker;
    PickEdit *edtGz;
    PickEdit *edtGx;
    QLineEdit *edtUnit;
    NumberEdit *edtPrice;
    NumberEdit *edtSl;
    NumberEdit *edtJe;
    QPushButton *btnYes;
    QPushButton *btnCancel;
    QComboBox *cboJb; // 加班: none, or the kind of overtime the record was made in
    QComboBox *cboKind;   // 普通, 返工 or 次品扣款 (Alt+L)
    QComboBox *cboReason; // a deduction's reason, from the list 次品原因 keeps; only for a deduction
    QCheckBox *chkWorker;
    QCheckBox *chkGx;
    // Beside the fields: what a typed code or name did not find, why the date is unusual.
    QLabel *lblDtNote;
    QLabel *lblWorkerNote;
    QLabel *lblGzNote;
    QLabel *lblGxNote;

public slots:
    void btnYesClick();

signals:
    // A record has been saved, as it is stored now.
    void saved(const PieceworkRow &row);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    PieceworkEntry entry() const;
    // The picker of the field (with a search text for worker and spec; the process picker opens
    // on startCode when it lists it). True when a choice was made.
    bool pick(PickEdit *field, const QString &search = QString(), const QString &startCode = QString());
    // Enter in a coded field; true when the focus may move on.
    bool codeFieldEnter(PickEdit *field);
    void recalcAmount();
    // The overtime field (made once), and the book's price of the day as the record's kind of
    // overtime pays it (its rate's note, or why there is none, shown under the process).
    QComboBox *overtimeField();
    double overtimePrice(double bookPrice);
    // The kind and reason fields (made once). A deduction's quantity is typed as the number of
    // defective pieces and stored negative; the amount shows negative with it.
    QComboBox *kindField();
    QComboBox *reasonField();
    RecordKind kind() const;
    double signedQuantity() const;
    void kindChanged();
    // Before a deduction past what the worker made of the process in the month: the question
    // (default 否); false when the clerk says no. *beyond tells save() what was answered.
    bool confirmBeyondMonth(PieceworkRecords::BeyondMonth *beyond);
    void showDateNote();
    QLabel *noteOf(PickEdit *field) const;
    // The questions before an unusual record (a day outside the business month, a worker who
    // has left); false when the clerk says no.
    bool confirmUnusual();
    PieceworkRecords::BeyondMonth m_beyond = PieceworkRecords::BeyondMonth::Refuse;

    Session &m_session;
    PieceworkRow m_row; // modify mode: the record being corrected
    // Price or quantity changed since the record was loaded: the amount is computed afresh.
    bool m_amountChanged = false;
    QDate m_confirmedDay;          // unusual, and the clerk said to save it anyway
    QString m_confirmedLeftWorker; // the same for a worker who has left
};

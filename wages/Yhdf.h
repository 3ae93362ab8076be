#pragma once

#include "wages/BankFile.h"

#include <QDialog>
#include <QSqlDatabase>

class MonthPicker;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class Session;

// 银行代发文件: the month, the item that holds the amount (the one paid last time to start
// with, else the net pay), a layout, and the preview of every line with its check; 生成 writes the file. Lines
// with a problem stop it unless "跳过有问题的行" is ticked; a month not closed is asked about.
class TfrmYhdf : public QDialog {
    Q_OBJECT
public:
    explicit TfrmYhdf(Session &session, QWidget *parent = nullptr);

    MonthPicker *edtMonth;
    QComboBox *cboItem;
    QComboBox *cboLayout;
    QPushButton *btnLayout;
    QTableWidget *grid;
    QLabel *lblCheck;
    QCheckBox *chkSkipBad;
    QPushButton *btnMake;
    QPushButton *btnCancel;

public slots:
    void btnMakeClick();
    void btnLayoutClick();

private:
    void fillItems();
    void fillLayouts(const QString &select);
    void refreshPreview();

    QSqlDatabase m_db;
    BankFile::Preview m_preview;
    bool m_ready = false; // m_preview belongs to the month and item shown
};

// The layouts of the bank transfer file: choose one by name (or type a new name), its columns
// in order, a title row, a totals line, the file type; 保存 stores it under its name, 删除
// removes it.
class TfrmYhdfLayout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmYhdfLayout(QSqlDatabase db, const QString &name, QWidget *parent = nullptr);

    QComboBox *cboName;
    QListWidget *lstColumns;
    QComboBox *cboField;
    QLineEdit *edtText;
    QPushButton *btnAdd;
    QPushButton *btnUp;
    QPushButton *btnDown;
    QPushButton *btnRemove;
    QCheckBox *chkTitleRow;
    QCheckBox *chkTotals;
    QComboBox *cboFileType;
    QPushButton *btnSave;
    QPushButton *btnDelete;
    QPushButton *btnClose;

    QString savedName() const { return m_saved; }

public slots:
    void btnSaveClick();
    void btnDeleteClick();

private:
    void show(const BankFile::Layout &layout);
    void addColumn(const BankFile::Column &column);

    QSqlDatabase m_db;
    QString m_saved;
};

#pragma once

#include "wages/TaxFile.h"
#include "wages/TaxPersons.h"

#include <QDialog>
#include <QSqlDatabase>

class MonthPicker;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class Session;

// 个税申报文件: the month's declaration file for the withholding client, and on its second page
// the person file. The month, a layout, the mapping of wage items onto the file's amount columns
// (对应设置... edits and saves it), and the preview of every line with its check and the two
// totals the clerk compares with the client's own after the import; 生成 writes the file. Lines
// with a problem stop it unless "跳过有问题的行" is ticked; a month not closed is asked about.
class TfrmGssb : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGssb(Session &session, QWidget *parent = nullptr);

    MonthPicker *edtMonth;
    QTabWidget *tabs;
    // 申报文件
    QComboBox *cboLayout;
    QComboBox *cboMapping;
    QPushButton *btnMapping;
    QTableWidget *grid;
    QLabel *lblProblems;
    QLabel *lblCheck;
    QCheckBox *chkSkipBad;
    QPushButton *btnMake;
    // 人员信息采集
    QTableWidget *gridPersons;
    QLabel *lblPersons;
    QPushButton *btnAll;
    QPushButton *btnNone;
    QPushButton *btnProposed;
    QCheckBox *chkSkipBadPersons;
    QPushButton *btnMakePersons;
    QPushButton *btnClose;

    const TaxFile::Preview &preview() const { return m_preview; }
    // The workers ticked on the person page.
    QList<TaxPersons::Person> chosenPersons() const;

public slots:
    void btnMakeClick();
    void btnMappingClick();
    void btnMakePersonsClick();

private:
    void fillMappings(const QString &select);
    void refreshPreview();
    void refreshPersons();
    void tickPersons(int how); // 0 none, 1 all, 2 the proposed ones
    void sayChosen();
    TaxFile::Mapping currentMapping() const;

    Session &m_session;
    QSqlDatabase m_db;
    TaxFile::Preview m_preview;
    bool m_ready = false; // m_preview belongs to the month, layout and mapping shown
    QList<TaxPersons::Person> m_persons;
};

// The mapping of wage items onto the file's amount columns, by name: choose one (or type a new
// name), pick a column and tick the items whose sum fills it (none: the column stays empty);
// 已扣税额 names the tax withheld, for the totals and the check. 按名称推定 proposes the items
// from their names. 保存 stores it under its name, 删除 removes it; closing with changes not
// saved is asked about.
class TfrmGssbMap : public QDialog {
    Q_OBJECT
public:
    TfrmGssbMap(QSqlDatabase db, const TaxLayout &layout, const QList<WageItem> &items, const TaxFile::Mapping &start,
                QWidget *parent = nullptr);

    QComboBox *cboName;
    QTableWidget *grid;
    QListWidget *lstItems;
    QPushButton *btnPropose;
    QPushButton *btnSave;
    QPushButton *btnDelete;
    QPushButton *btnClose;

    QString savedName() const { return m_saved; }
    const TaxFile::Mapping &mapping() const { return m_mapping; }
    bool isModified() const { return m_modified; }

public slots:
    void btnSaveClick();
    void btnDeleteClick();
    void reject() override;

private:
    void showMapping(const TaxFile::Mapping &mapping);
    void showRow(int row);
    void itemToggled();
    QString itemsText(const QStringList &fnames) const;
    QString keyOfRow(int row) const;

    QSqlDatabase m_db;
    QList<WageItem> m_items;
    QStringList m_keys; // one per row: the amount columns, then TaxKey
    TaxFile::Mapping m_mapping;
    // The mapping of the name shown as it was stored when it was read; none when it was not.
    std::optional<TaxFile::Mapping> m_read;
    QString m_saved;
    bool m_modified = false;
    bool m_filling = false;
};

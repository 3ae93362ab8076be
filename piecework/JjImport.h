#pragma once

#include "piecework/PieceworkImport.h"

#include <QDialog>
#include <QSqlDatabase>

class DataGrid;
class PickEdit;
class QCheckBox;
class QLabel;
class QPushButton;
class RecordSet;
class Session;

// 计件数据导入: a spreadsheet of piece-work records is read and checked first (nothing written)
// and every row listed with what becomes of it ("可导入" or why not) and the totals; only
// "导入" writes, all rows in one transaction (PieceworkImport). With a refused row nothing is
// written unless "只导入可导入的行" is ticked; rows that records already in the register equal
// (a file imported before) are asked about first.
//
// Keyboard: the file field comes first (Enter in it empty opens the file chooser, Enter after
// a path reads that file, again when it was read before: a corrected file is checked anew and
// "只导入可导入的行" stays as it was); Enter moves on through the list and the choices to
// "导入", where Enter imports. Esc closes.
class TfrmJjImport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmJjImport(Session &session, QWidget *parent = nullptr);
    ~TfrmJjImport() override;

    // Reads and checks the file (the file field shows it). False when it could not be read;
    // the reason has been shown.
    bool openFile(const QString &fileName);

    const ImportReport &report() const { return m_report; }
    bool hasReport() const { return m_loaded; }
    RecordSet *rows() const { return m_rs; }
    DataGrid *rowGrid() const { return grid; }

    PickEdit *edtFile;
    QCheckBox *chkRefusedOnly;
    QCheckBox *chkOnlyValid;
    QLabel *lblSummary;
    QPushButton *btnPrint;
    QPushButton *btnImport;
    QPushButton *btnClose;

public slots:
    void chooseFile();
    void btnImportClick();
    void btnPrintClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillList();
    void showSummary();

    Session &m_session;
    QSqlDatabase m_db;
    ImportReport m_report;
    bool m_loaded = false;
    RecordSet *m_rs;
    DataGrid *grid;
};

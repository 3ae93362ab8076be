#pragma once

#include "wages/PaySlipLayout.h"
#include "wages/PaySlips.h"

#include <QDialog>
#include <QSqlDatabase>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class Session;
class SlipBoxEditor;
class WageSheet;
class WageSheetModel;

// 工资条格式: the pay slip templates, edited with a live preview on the current month's slips
// (the month of the business date, else the latest month with wages; made-up workers when
// there is none, or when the operator may not print wages). A template is chosen by name ("标准"
// is rep/gzbar.frf); its slip is a table of columns, each a title over a value (the items and
// the worker's fields, in order, each with its width), a title line and a footer of text boxes
// (free text and the fields [company], [month], [wkcode], [wkname], [bmname]), fonts and sizes,
// and the page: paper, slips per page and the gap between them.
//
// "保存" writes the template (the file it replaces goes to rep/backup/) and refuses one that
// would cut a text on any slip of the month, or an amount as wide as a wage item may hold;
// "另存为" keeps it under a new name, "删除格式" puts a template of one's own aside. Nothing is
// written before that; closing with changes asks whether to save them.
class TfrmGzBarFormat : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGzBarFormat(Session &session, QWidget *parent = nullptr);
    ~TfrmGzBarFormat() override;

    // The template as the window holds it now.
    const PaySlipLayout &layout() const { return m_layout; }
    bool modified() const;
    // The preview and the printer it paints on (a test prints it to a PDF file).
    QPrintPreviewWidget *previewWidget() const { return preview; }
    QPrinter *previewPrinter() const { return m_printer.get(); }
    // How many times the preview has been painted anew.
    int previewCount() const { return m_previews; }

public slots:
    void btnSaveClick();
    void btnSaveAsClick();
    void btnDeleteClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void loadMonth(Session &session);
    void fillNames(const QString &select);
    // Reads the template of the name into the window (after asking about changes); false when
    // the user keeps the one shown.
    bool open(const QString &name);
    void showLayout();
    void showFields();
    // The window's controls into the template, then the preview.
    void changed();
    void refreshPreview();
    QString fieldTitle(const QString &field) const;
    // The columns the slips show now: the template's own, or the sheet's.
    QList<BandField> currentFields() const;
    void setFields(const QList<BandField> &fields);
    void moveField(int step);
    void addField();
    void removeField();
    void fieldWidthTyped(int row);
    // Saves under the name; false when refused.
    bool saveAs(const QString &name);
    bool cancelAllowed();

    QSqlDatabase m_db;
    QString m_appDir;
    std::unique_ptr<WageSheet> m_sheet;
    std::unique_ptr<WageSheetModel> m_model;
    QList<QList<QVariant>> m_sample; // made-up rows when there is no month to show
    PaySlipTable m_table;            // the whole month: what a save is checked with
    PaySlipTable m_shown;            // its first slips: what the preview shows
    QString m_previewText;           // what the preview shows, above it
    QString m_name;
    QByteArray m_read; // the file's text as read
    PaySlipLayout m_layout;
    QByteArray m_saved; // the template's text when last read or saved
    std::optional<BandReport> m_report;
    std::unique_ptr<QPrinter> m_printer;
    int m_previews = 0;
    bool m_showing = false; // filling the controls: their signals change nothing

    QComboBox *cboName;
    QPushButton *btnSaveAs, *btnDelete;
    QTabWidget *tabs;
    QCheckBox *chkSheetColumns;
    QTableWidget *lstFields;
    QComboBox *cboAddField;
    QPushButton *btnAddField, *btnRemoveField, *btnFieldUp, *btnFieldDown;
    QComboBox *cboHeadFamily, *cboCellFamily, *cboFormat;
    QDoubleSpinBox *spnHeadSize, *spnCellSize, *spnHeadHeight, *spnCellHeight;
    QCheckBox *chkHeadBold, *chkCellBold;
    SlipBoxEditor *m_title, *m_footer;
    QComboBox *cboPageSize, *cboOrientation, *cboCutStyle;
    QSpinBox *spnPerPage;
    QDoubleSpinBox *spnGap;
    QLabel *lblPreview;
    QPrintPreviewWidget *preview;
    QPushButton *btnSave, *btnClose;
};

#pragma once

#include "piecework/PieceworkRecords.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QWidget>

class PickEdit;
class QDateEdit;
class QLabel;

// The heading bar above the filters of the piece-work windows.
QLabel *PieceHeading(const QString &text);

// The filters of the piece-work register and summary: a date range of whole days and four
// coded filters (product spec, processes of that spec, department, worker). The coded
// fields show names only and cannot be typed into: their picker button, or Enter while the
// field is empty, chooses; Backspace or Delete clears the field and its code. A filter is in
// force while its field shows text. Enter moves on to the next control; nothing runs the
// query by itself.
class PieceworkFilterPanel : public QWidget {
    Q_OBJECT
public:
    // lead (with its label) comes first in the row and in the tab order (the summary's mode).
    explicit PieceworkFilterPanel(QSqlDatabase db, QWidget *lead = nullptr, const QString &leadLabel = QString(),
                                  QWidget *parent = nullptr);
    ~PieceworkFilterPanel() override;

    PieceworkFilter filter() const;

    // Whether the worker picker shows personal data (TfrmSelWorker::personalDataFor): hidden
    // until the window says its operator may see it.
    void setWorkerDetailsShown(bool shown) { m_workerDetails = shown; }

    // The stored codes behind the fields.
    QString specCode() const { return m_gzcode; }
    QStringList processCodes() const { return m_gxcodes; }
    QString departCode() const { return m_bmcode; }
    QString workerCode() const { return m_wkcode; }

    QDateEdit *edtSDT;
    QDateEdit *edtEDT;
    PickEdit *edtGz;
    PickEdit *edtGx;
    PickEdit *edtBm;
    PickEdit *edtWorker;

public slots:
    void pickSpec();
    // Needs a chosen spec: otherwise "请先选择产品规格" and the focus goes to the spec field.
    // False then.
    bool pickProcesses();
    void pickDepart();
    void pickWorker();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clearFilter(PickEdit *field);

    QSqlDatabase m_db;
    QString m_gzcode;
    QStringList m_gxcodes;
    QString m_bmcode;
    QString m_wkcode;
    bool m_workerDetails = false;
};

#pragma once

#include <QDialog>
#include <QSqlDatabase>

class DataGrid;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class RecordSet;

// Common body of the search pickers (workers, product specs): a search box above a list that
// follows every keystroke. Enter chooses the current row; F1 goes to the search box; Up and
// Down walk the list while the focus stays in the search box; a double click chooses.
class SearchPicker : public QDialog {
    Q_OBJECT
public:
    // Presets the search text (the list is filtered at once).
    void setSearchText(const QString &text);
    QString searchText() const;
    RecordSet *recordSet() const { return m_rs; }

public slots:
    void btnOkClick();

protected:
    SearchPicker(QSqlDatabase db, const QString &caption, const QString &searchLabel, QSize size, QWidget *parent);
    ~SearchPicker() override;

    // Fills the list for the search text.
    virtual void search(const QString &text) = 0;
    // Copies the current row to the result fields.
    virtual void takeChoice() = 0;
    // F2 / F3; false when the key is not used.
    virtual bool focusKey(int key) = 0;

    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QSqlDatabase m_db;
    RecordSet *m_rs;
    DataGrid *grid;
    QLineEdit *edtSearch;
    QHBoxLayout *m_body; // below the search strip
};

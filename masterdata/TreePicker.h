#pragma once

#include <QDialog>
#include <QSqlDatabase>
#include <QStringList>

class QGroupBox;
class QPushButton;
class QTreeWidget;

// Common body of the tree pickers (processes of a spec, departments, common processes): a
// one-level tree of entries, each keeping a code and a second value; "选中", Enter on the
// default button or a double click chooses. In multi-selection every node has a check box and
// all ticked nodes are chosen, in tree order.
class TreePicker : public QDialog {
    Q_OBJECT
public:
    struct Node {
        QString text;
        QString code;
        QString second;
    };

    void setMultiSelect(bool on);
    bool multiSelect() const { return m_multi; }
    // The entry chosen to begin with, by its code (the first match of what was typed into a
    // code field); the first entry when no entry has it. Set before the tree is filled.
    void startAt(const QString &code) { m_startCode = code; }

    // The chosen entries as lists (valid after OK): codes, node texts and second values.
    QStringList chosenCodes() const { return m_codes; }
    QStringList chosenTexts() const { return m_texts; }
    QStringList chosenSeconds() const { return m_seconds; }

public slots:
    void btnOkClick();

protected:
    TreePicker(QSqlDatabase db, const QString &caption, const QString &frameCaption, const QString &okCaption,
               const QString &cancelCaption, QSize size, QWidget *parent);

    void fill(const QList<Node> &nodes);
    // Called after a choice with the lists filled; copies them to the picker's own fields.
    virtual void takeChoice() = 0;

    QSqlDatabase m_db;
    QGroupBox *m_frame;
    QTreeWidget *tv;

private:
    bool m_multi = false;
    QString m_startCode;
    QStringList m_codes, m_texts, m_seconds;
};

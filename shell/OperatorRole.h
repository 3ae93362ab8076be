#pragma once

#include <QDialog>
#include <QSqlDatabase>
#include <QStringList>

class QComboBox;
class QListWidget;
class QPushButton;
class Session;

// Grants permissions to an operator (any but the administrator). The check list shows the
// ordinary permissions of the catalogue; saving writes only the ticks that changed since the
// operator's grants were loaded.
class TfrmOperatorRole : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOperatorRole(Session &session, QWidget *parent = nullptr);

    // Reloads the ticks of the selected operator, discarding unsaved ones.
    void LoadGrants();

    // Parallel to the check list: permission id (as text), trimmed name, state as loaded
    // ("1" granted, "0" not).
    QStringList ids() const { return m_ids; }
    QStringList names() const { return m_names; }
    QStringList states() const { return m_states; }

public slots:
    void btnSelectClick();
    void btnEmptyClick();
    void btnSaveClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setAllChecked(bool checked);
    void layOutColumns();

    QSqlDatabase m_db;
    QStringList m_ids, m_names, m_states;
    QComboBox *cboName;
    QListWidget *list;
    QPushButton *btnSelect;
    QPushButton *btnEmpty;
    QPushButton *btnSave;
    QPushButton *btnExit;
};

#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The one-line input dialog: a prompt, an edit, 确定 (the default button) and 取消 (Esc).
class TfrmInput : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInput(QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *Edit1;
    QPushButton *btnOk;
    QPushButton *btnCancel;
};

// Shows TfrmInput with the caption and prompt; the typed text after 确定, empty text after
// 取消. Callers do nothing with an empty result; one that refuses an empty answer learns from
// *accepted whether the user cancelled instead.
QString InputText(const QString &caption, const QString &prompt, bool *accepted = nullptr);

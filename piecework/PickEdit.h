#pragma once

#include <QLineEdit>

class QToolButton;

// A text field with a small picker button at its right end (the coded fields of the
// piece-work windows: worker, spec, process, department). The button takes no focus; the
// window connects buttonClicked() to its picker.
class PickEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PickEdit(QWidget *parent = nullptr);

    QToolButton *button() const { return m_button; }

signals:
    void buttonClicked();

private:
    QToolButton *m_button = nullptr;
};

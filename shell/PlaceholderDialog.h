#pragma once

#include <QDialog>

// Stands in for a modal dialog that a later release delivers: the right caption and a note
// that the function is not there yet. Its "formClassName" property names the class it
// stands for (ModalScript matches on it).
class PlaceholderDialog : public QDialog {
    Q_OBJECT
public:
    PlaceholderDialog(const QString &standsFor, const QString &caption, QWidget *parent = nullptr);
};

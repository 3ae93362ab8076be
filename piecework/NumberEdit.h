#pragma once

#include <QLineEdit>

// A number field: up to `decimals` decimal places can be typed (and a sign); while it does
// not have the focus it shows the number in its display format. It keeps the value it was
// given exactly until the user types, so a stored number that has more decimals than the
// field shows is written back unchanged when nobody touched it. An empty field is 0, and
// shows as 0 again once the focus leaves it; a field holding 0 is empty while being edited.
class NumberEdit : public QLineEdit {
    Q_OBJECT
public:
    NumberEdit(int decimals, const QString &displayFormat, QWidget *parent = nullptr);

    double value() const { return m_value; }
    // Shows the value; emits valueChanged.
    void setValue(double value);

signals:
    // After setValue and after every edit by the user.
    void valueChanged(double value);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString editText() const;
    void showValue();

    int m_decimals;
    QString m_format;
    double m_value = 0;
};

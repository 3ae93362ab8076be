#pragma once

#include <QLineEdit>

// A number field: a number with up to `decimals` decimal places is shown for typing (and a
// sign); while it does not have the focus it shows the number in its display format. It keeps
// the value it was given exactly until the user types, so a stored number that has more decimals
// than the field shows is written back unchanged when nobody touched it. An empty field is 0,
// and shows as 0 again once the focus leaves it; a field holding 0 is empty while being edited.
//
// What is typed stays as typed: a character a number cannot take ("1,234.56", "1e3") is not
// dropped, the field keeps the text and isValid() is false until it is corrected, so that the
// dialog refuses it with a message (refusal()) instead of saving some other number.
class NumberEdit : public QLineEdit {
    Q_OBJECT
public:
    NumberEdit(int decimals, const QString &displayFormat, QWidget *parent = nullptr);

    // The last number the field held (0 while the text is no number).
    double value() const { return m_value; }
    // Shows the value; emits valueChanged.
    void setValue(double value);
    // The text is a plain decimal number, or empty.
    bool isValid() const { return m_valid; }
    // "<name>“1,234.56”不是有效的数值" while the text is no number; empty text otherwise.
    QString refusal(const QString &name) const;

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
    bool m_valid = true;
};

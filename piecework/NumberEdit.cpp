#include "piecework/NumberEdit.h"

#include "store/DisplayFormat.h"

#include <QFocusEvent>
#include <QRegularExpressionValidator>

NumberEdit::NumberEdit(int decimals, const QString &displayFormat, QWidget *parent)
    : QLineEdit(parent), m_decimals(decimals), m_format(displayFormat)
{
    const QString pattern = decimals > 0 ? QStringLiteral("-?[0-9]{0,10}([.][0-9]{0,%1})?").arg(decimals)
                                         : QStringLiteral("-?[0-9]{0,10}");
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        m_value = ok ? v : 0; // empty, "-" or "." while typing
        emit valueChanged(m_value);
    });
    showValue();
}

void NumberEdit::setValue(double value)
{
    m_value = value;
    if (hasFocus() && !isReadOnly())
        setText(editText());
    else
        showValue();
    emit valueChanged(m_value);
}

QString NumberEdit::editText() const
{
    if (m_value == 0)
        return QString(); // typing starts afresh, wherever the mouse put the cursor
    QString text = QString::number(m_value, 'f', m_decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

void NumberEdit::showValue()
{
    setText(FormatFloat(m_value, m_format));
}

void NumberEdit::focusInEvent(QFocusEvent *event)
{
    if (!isReadOnly()) {
        setText(editText());
        QLineEdit::focusInEvent(event);
        selectAll();
        return;
    }
    QLineEdit::focusInEvent(event);
}

void NumberEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A popup (the context menu) takes the focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason)
        showValue();
}

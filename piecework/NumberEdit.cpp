#include "piecework/NumberEdit.h"

#include "store/DisplayFormat.h"

#include <QFocusEvent>
#include <QRegularExpression>

namespace {

// A plain decimal number: a sign, digits, a point and decimals; nothing else.
bool plainNumber(const QString &text, double *value)
{
    static const QRegularExpression re(QStringLiteral("^[-+]?([0-9]+([.][0-9]*)?|[.][0-9]+)$"));
    if (!re.match(text).hasMatch())
        return false;
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

} // namespace

NumberEdit::NumberEdit(int decimals, const QString &displayFormat, QWidget *parent)
    : QLineEdit(parent), m_decimals(decimals), m_format(displayFormat)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textEdited, this, [this](const QString &typed) {
        const QString text = typed.trimmed();
        double v = 0;
        // Empty, "-" or "." while typing count as 0.
        const bool partial = text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+") ||
                             text == QLatin1String(".") || text == QLatin1String("-.");
        m_valid = partial || plainNumber(text, &v);
        m_value = m_valid ? v : 0;
        setStyleSheet(m_valid ? QString() : QStringLiteral("QLineEdit { color: #C00000; }"));
        emit valueChanged(m_value);
    });
    showValue();
}

QString NumberEdit::refusal(const QString &name) const
{
    return m_valid ? QString() : QStringLiteral("%1“%2”不是有效的数值").arg(name, text().trimmed());
}

void NumberEdit::setValue(double value)
{
    m_value = value;
    m_valid = true;
    setStyleSheet(QString());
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
    // Text that is no number stays as typed, to be corrected.
    if (!isReadOnly() && m_valid) {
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
    // A popup (the context menu) takes the focus only for a moment; text that is no number stays
    // as typed.
    if (event->reason() != Qt::PopupFocusReason && m_valid)
        showValue();
}

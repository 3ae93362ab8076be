/*
 * Holds the behaviour of Value that needs more than one line: the condition test, the conversion
 * to QVariant, the shown text and equality. Each method switches on m_kind and reads whichever
 * member that kind fills: m_int for integers, booleans and dates, m_float for floats, and m_string
 * for strings.
 */
#include "wages/Value.h"

#include <cstdio>

bool Value::isOne() const
{
    // Booleans keep 0 or 1 in m_int, so TRUE passes the same test as integer 1.
    switch (m_kind) {
    case Kind::Integer:
    case Kind::Boolean:
        return m_int == 1;
    case Kind::Float:
        return m_float == 1.0;
    default:
        return false;
    }
}

QVariant Value::toVariant() const
{
    switch (m_kind) {
    case Kind::Null:
        return QVariant();
    case Kind::Integer:
        return QVariant(m_int);
    case Kind::Float:
        return QVariant(m_float);
    case Kind::Boolean:
        return QVariant(m_int != 0);
    case Kind::String:
        return QVariant(m_string);
    case Kind::Date:
        return QVariant(date());
    }
    return QVariant();
}

QString Value::displayText() const
{
    switch (m_kind) {
    case Kind::Null:
        return QString();
    case Kind::Integer:
    case Kind::Float: {
        double v = number();
        // -0.0 compares equal to 0, so assigning 0 replaces it with +0 before printing.
        if (v == 0)
            v = 0; // no "-0"
        char buf[32];
        // %.15g drops trailing zeros and rounding noise: 0.1+0.2 prints "0.3", 2500.0 prints
        // "2500", and 1e20 prints "1e+20".
        std::snprintf(buf, sizeof buf, "%.15g", v);
        return QString::fromLatin1(buf);
    }
    case Kind::Boolean:
        return m_int ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Kind::String:
        return m_string;
    case Kind::Date: {
        const QDate d = date();
        // Month and day are not zero-padded: 2015-01-03 becomes "2015/1/3".
        return QStringLiteral("%1/%2/%3").arg(d.year()).arg(d.month()).arg(d.day());
    }
    }
    return QString();
}

bool Value::operator==(const Value &other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Null:
        return true;
    case Kind::Float:
        return m_float == other.m_float;
    case Kind::String:
        return m_string == other.m_string;
    default:
        // This branch covers Integer, Boolean and Date, which all compare m_int; for dates that is
        // the Julian day.
        return m_int == other.m_int;
    }
}

#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

// The value of a formula or of one of its variables.
class Value {
public:
    enum class Kind : quint8 { Null, Integer, Float, Boolean, String, Date };

    Value() = default; // null (NULL and UNASSIGNED in formulas)
    Value(int v) : m_kind(Kind::Integer), m_int(v) {}
    Value(qint64 v) : m_kind(Kind::Integer), m_int(v) {}
    Value(double v) : m_kind(Kind::Float), m_float(v) {}
    Value(bool v) : m_kind(Kind::Boolean), m_int(v ? 1 : 0) {}
    Value(const QString &v) : m_kind(Kind::String), m_string(v) {}
    Value(QDate v) : m_kind(v.isValid() ? Kind::Date : Kind::Null), m_int(v.isValid() ? v.toJulianDay() : 0)
    {
    }
    Value(const char *) = delete; // would silently become a Boolean

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }

    // Each valid for its own kind only.
    qint64 integer() const { return m_int; }
    double floating() const { return m_float; }
    bool boolean() const { return m_int != 0; }
    const QString &string() const { return m_string; }
    QDate date() const { return QDate::fromJulianDay(m_int); }

    // The number a numeric kind stands for: null 0, TRUE 1, FALSE 0; strings and dates 0.
    double number() const
    {
        return m_kind == Kind::Float                                ? m_float
               : m_kind == Kind::Integer || m_kind == Kind::Boolean ? double(m_int)
                                                                    : 0;
    }

    // A condition holds only for the value 1 (integer 1, 1.0 or TRUE); 2, null or text do not.
    bool isOne() const;

    // For fields and VariantToFloat: null becomes an invalid QVariant.
    QVariant toVariant() const;

    // How jjgz-cli shows a value: numbers as printf("%.15g") without "-0", TRUE/FALSE,
    // strings as they are, dates as 2015/1/3, null as an empty text.
    QString displayText() const;

    // Same kind and same contents (1 and 1.0 differ).
    bool operator==(const Value &other) const;

private:
    Kind m_kind = Kind::Null;
    union {
        qint64 m_int = 0; // Integer, Boolean (0/1), Date (Julian day)
        double m_float;
    };
    QString m_string;
};

#pragma once

#include <QString>
#include <stdexcept>

// Failures travel as exceptions, as in the rest of the program: a routine that cannot
// do its job throws, and the window that started the action shows the text (or the
// application's default error box does).
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A statement the database refused or could not run.
class DbError : public AppError {
public:
    using AppError::AppError;
};

// Text that should have been a number (or a date) but is not.
class ConversionError : public AppError {
public:
    using AppError::AppError;
};

// What a save or delete was based on has been changed or deleted by someone else since it was
// read (another window, another program on the same data). Nothing was written; the user reads
// again and decides anew.
class StaleDataError : public AppError {
public:
    using AppError::AppError;
    // A row of a list or dialog: "记录已被其他操作员修改，请刷新".
    static StaleDataError record() { return StaleDataError(QStringLiteral("记录已被其他操作员修改，请刷新")); }
};

// A change to a closed wage month ("2015-01已结账，不能计算"): said to the user as a refusal.
class ClosedMonthError : public AppError {
public:
    using AppError::AppError;
};

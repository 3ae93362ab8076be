#pragma once

#include "store/AppError.h"

// A formula that cannot be compiled or evaluated. The position (1-based, counted in the
// UTF-16 units the editor's cursor uses) lets the formula editor put the caret on the fault;
// the message already names it for everyone else.
class EvalError : public AppError {
public:
    EvalError(int position, const QString &reason)
        : AppError(QStringLiteral("第%1个字符：%2").arg(position).arg(reason)), m_position(position),
          m_reason(reason)
    {
    }
    int position() const { return m_position; }
    const QString &reason() const { return m_reason; }

private:
    int m_position;
    QString m_reason;
};

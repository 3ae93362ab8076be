#include "masterdata/Jjgz.h"

TfrmJjgz::TfrmJjgz(QSqlDatabase db, QWidget *parent)
    : CodeTableWindow(std::move(db), CodeTableSpec::specs(), parent)
{
    setObjectName(QStringLiteral("frmJjgz"));
}

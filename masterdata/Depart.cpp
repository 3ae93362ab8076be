#include "masterdata/Depart.h"

TfrmDepart::TfrmDepart(QSqlDatabase db, QWidget *parent)
    : CodeTableWindow(std::move(db), CodeTableSpec::departments(), parent)
{
    setObjectName(QStringLiteral("frmDepart"));
}

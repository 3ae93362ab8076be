/*
 * Opens the departments code table in a window on the session's database.
 */
#include "masterdata/Depart.h"

#include "store/Session.h"

TfrmDepart::TfrmDepart(Session &session, QWidget *parent)
    : CodeTableWindow(session.database(), CodeTableSpec::departments(), parent)
{
    setObjectName(QStringLiteral("frmDepart"));
}

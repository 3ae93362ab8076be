/*
 * Opens the product specs in the shared code-table window.
 */
#include "masterdata/Jjgz.h"

#include "store/Session.h"

TfrmJjgz::TfrmJjgz(Session &session, QWidget *parent)
    : CodeTableWindow(session.database(), CodeTableSpec::specs(), parent)
{
    setObjectName(QStringLiteral("frmJjgz"));
}

/*
 * Opens the defect reasons code table in a window on the session's database.
 */
#include "masterdata/DefectReason.h"

#include "store/Session.h"

TfrmDefectReason::TfrmDefectReason(Session &session, QWidget *parent)
    : CodeTableWindow(session.database(), CodeTableSpec::defectReasons(), parent)
{
    setObjectName(QStringLiteral("frmDefectReason"));
}

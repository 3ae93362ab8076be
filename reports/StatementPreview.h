#pragma once

#include "store/WageMonth.h"

#include <QString>

class QWidget;
class Session;

// The print preview of a worker's 对账单 for a month: the piece-work records and the wage record
// behind the month's money. The wage part only for an operator granted the printing of wages
// (PrintWagesPermission, that of 工资条); for others the statement shows the piece-work and says
// so. The register and the wage window ask for it (statementRequested);
// the program wires the request here, so neither feature includes the other.
void PreviewWorkerStatement(QWidget *parent, Session &session, const QString &wkcode, const WageMonth &month);

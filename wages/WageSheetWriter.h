#pragma once

#include "store/AuditLog.h"
#include "wages/WageSheet.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

// Writes a wage sheet's lines as its month's records (gzdata) in one transaction, checked against
// the month's version the sheet read: the month's rows become the sheet's lines, records of
// workers no longer on the sheet go. The operation log's entry and, after a calculation, the
// piece-work it read are written in the same transaction.
//
//   const int version = WageSheetWriter(db, sheet).write(sheet.version(), print, entry, progress);
class WageSheetWriter {
public:
    WageSheetWriter(const QSqlDatabase &db, const WageSheet &sheet);

    // Refuses a closed month (AppError) and a month written since readVersion (StaleDataError),
    // writing nothing; database errors throw DbError and leave the month as it was. calculatedOn
    // is the print of the piece-work a calculation read, when the values are calculated ones.
    // Returns the month's new version.
    int write(int readVersion, const std::optional<QString> &calculatedOn, const AuditEntry &entry,
              const WageSheet::Progress &progress = {});

private:
    QSqlDatabase m_db;
    const WageSheet &m_sheet;
};

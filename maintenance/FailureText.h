#pragma once

#include <QString>

// Why a file operation of the backup or the restore failed, in words a clerk understands.
// The libraries report English texts and numbers; these are what the messages show instead.
namespace FailureText {

// A system error number (errno): "磁盘空间不足", "没有权限", ...
QString forSystemError(int error);

// A libzip error code, with the system error number libzip reports beside it (0 when none).
// A system error, when there is one, says more than libzip's own code.
QString forZipError(int zipError, int systemError);

} // namespace FailureText

#pragma once

#include <QString>

// What "关于..." and --version say about this build.
namespace BuildInfo {
QString version();   // 9.3.8
QString buildDate(); // yyyy-MM-dd, the day the build was configured (SOURCE_DATE_EPOCH when set)
// "jjgz-cli 9.3.8" and the build date, the form help2man reads.
QString versionText(const QString &program);
} // namespace BuildInfo

/*
 * Turns system error numbers and libzip error codes into short Chinese texts for the backup and
 * restore messages. A libzip code is read as a system error only when libzip's code is of the
 * system kind and a number came with it. Any code not listed falls back to a text that carries the
 * raw number.
 */
#include "maintenance/FailureText.h"

#include <cerrno>
#include <zip.h>

namespace FailureText {

QString forSystemError(int error)
{
    // Several numbers share one text. ENOSPC, EDQUOT and EFBIG all mean the file could not be
    // written any larger, so the clerk sees one "disk full" message for all three.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("磁盘空间不足");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件夹不存在");
    case EIO:
        return QStringLiteral("磁盘读写错误");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件过多");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case ENAMETOOLONG:
        return QStringLiteral("路径太长");
    default:
        return QStringLiteral("系统错误 %1").arg(error);
    }
}

QString forZipError(int zipError, int systemError)
{
    if (systemError != 0) {
        zip_error_t e;
        // A zip_error_t is built from the bare code so that libzip itself says whether that code
        // carries an errno. It is released again at once. With ZIP_ER_WRITE and ENOSPC the text is
        // "磁盘空间不足". With ZIP_ER_ZLIB, which is not of the system kind, any systemError is ignored
        // and the text is "压缩数据已损坏".
        zip_error_init_with_code(&e, zipError);
        const bool system = zip_error_system_type(&e) == ZIP_ET_SYS;
        zip_error_fini(&e);
        if (system)
            return forSystemError(systemError);
    }
    switch (zipError) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("不是压缩文件");
    case ZIP_ER_EXISTS:
        return QStringLiteral("压缩文件中有同名的文件");
    case ZIP_ER_INCONS:
    case ZIP_ER_MULTIDISK:
        return QStringLiteral("压缩文件的结构已损坏");
    case ZIP_ER_CRC:
        return QStringLiteral("压缩数据校验错误");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        return QStringLiteral("压缩数据已损坏");
    case ZIP_ER_EOF:
        return QStringLiteral("压缩文件不完整");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("不支持的压缩方式");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("压缩文件已加密");
    case ZIP_ER_MEMORY:
        return QStringLiteral("内存不足");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
        return QStringLiteral("读取文件出错");
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME:
        return QStringLiteral("写入文件出错");
    case ZIP_ER_OPEN:
    case ZIP_ER_NOENT:
        return QStringLiteral("无法打开文件");
    default:
        return QStringLiteral("压缩程序错误 %1").arg(zipError);
    }
}

} // namespace FailureText

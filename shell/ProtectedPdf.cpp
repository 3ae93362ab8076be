#include "shell/ProtectedPdf.h"

#include "store/AppError.h"

#include <QRandomGenerator>

// qpdf's C interface: its C++ headers do not build with every compiler we use under C++20.
#include <qpdf/qpdf-c.h>

#include <memory>

namespace ProtectedPdf {

QByteArray encrypt(const QByteArray &pdf, const QString &password)
{
    if (password.isEmpty())
        throw AppError(QStringLiteral("PDF文件的密码不能为空"));
    // An owner password nobody knows: the reader's password opens the file and nothing more.
    QByteArray owner(32, '\0');
    QRandomGenerator::system()->generate(owner.begin(), owner.end());
    owner = owner.toHex();
    const QByteArray user = password.toUtf8();
    qpdf_data q = qpdf_init();
    const std::unique_ptr<qpdf_data, void (*)(qpdf_data *)> cleanup(&q, qpdf_cleanup);
    qpdf_set_suppress_warnings(q, QPDF_TRUE);
    const auto failed = [&q]() {
        const qpdf_error e = qpdf_get_error(q);
        const QString why = e ? QString::fromLocal8Bit(qpdf_get_error_full_text(q, e)) : QString();
        return AppError(QStringLiteral("PDF文件加密失败（%1）").arg(why));
    };
    if (qpdf_read_memory(q, "slip.pdf", pdf.constData(), (unsigned long long)pdf.size(), nullptr) & QPDF_ERRORS)
        throw failed();
    if (qpdf_init_write_memory(q) & QPDF_ERRORS)
        throw failed();
    qpdf_set_r6_encryption_parameters2(q, user.constData(), owner.constData(),
                                       QPDF_TRUE,  // accessibility
                                       QPDF_TRUE,  // extract text
                                       QPDF_FALSE, // assemble
                                       QPDF_FALSE, // annotate and fill forms
                                       QPDF_FALSE, // fill forms
                                       QPDF_FALSE, // other changes
                                       qpdf_r3p_full,
                                       QPDF_TRUE); // metadata encrypted too
    if ((qpdf_write(q) & QPDF_ERRORS) || qpdf_has_error(q))
        throw failed();
    const unsigned char *out = qpdf_get_buffer(q);
    if (!out)
        throw failed();
    return QByteArray(reinterpret_cast<const char *>(out), qsizetype(qpdf_get_buffer_length(q)));
}

} // namespace ProtectedPdf

#include "shell/ProtectedPdf.h"

#include "store/AppError.h"

#include <QRandomGenerator>

// qpdf's own smart pointers are std::shared_ptr: none of the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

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
    try {
        QPDF in;
        in.setSuppressWarnings(true);
        in.processMemoryFile("slip.pdf", pdf.constData(), size_t(pdf.size()));
        QPDFWriter writer(in);
        writer.setOutputMemory();
        writer.setR6EncryptionParameters(user.constData(), owner.constData(),
                                         true,  // accessibility
                                         true,  // extract text
                                         false, // assemble
                                         false, // annotate and fill forms
                                         false, // fill forms
                                         false, // other changes
                                         qpdf_r3p_full,
                                         true); // metadata encrypted too
        writer.write();
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
    } catch (const std::exception &e) {
        throw AppError(QStringLiteral("PDF文件加密失败（%1）").arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace ProtectedPdf

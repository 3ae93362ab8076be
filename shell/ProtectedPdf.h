#pragma once

#include <QByteArray>
#include <QString>

// A PDF that opens only with a password: the file encrypted with AES-256 (PDF 2.0, revision 6)
// by qpdf. The password is the user password the reader asks for; the owner password is random
// and thrown away, so nobody holds more rights than the reader. Printing and copying text stay
// allowed (a worker prints his own slip); changing the file does not.
//
// The PDF is taken and given back in memory: the readable form never reaches a disk.
namespace ProtectedPdf {

// The PDF encrypted with the password (UTF-8, as PDF 2.0 readers take it). An empty password
// is refused: a file anyone opens is not protected. Throws AppError when the PDF cannot be read.
QByteArray encrypt(const QByteArray &pdf, const QString &password);

} // namespace ProtectedPdf

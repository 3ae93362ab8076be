#pragma once

#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtTest>

// Output files read back with poppler's tools (poppler-utils is installed with the tests).
namespace PdfText {

// The text of the PDF as pdftotext lays it out; a PDF it cannot read fails the test.
inline QString read(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QTest::qFail(qPrintable("pdftotext could not read " + pdf + ": " + p.errorString() + " " +
                                QString::fromUtf8(p.readAllStandardError())),
                     __FILE__, __LINE__);
        return QString();
    }
    // The text layer carries the characters that were printed: a radical look-alike (⼯ for
    // 工, U+2E80-U+2FDF) would make the file unsearchable.
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const QChar c : text)
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) {
            QTest::qFail(qPrintable(QStringLiteral("%1 holds the radical %2 (U+%3) in its text layer")
                                        .arg(pdf, QString(c))
                                        .arg(c.unicode(), 4, 16, QLatin1Char('0'))),
                         __FILE__, __LINE__);
            return QString();
        }
    return text;
}

// A word of a PDF with its box (points, from the page's top left), as pdftotext -bbox gives it.
struct Word {
    QString text;
    QRectF box;
    int page = 0; // from 0
};

// Every word of the PDF, page by page; a PDF it cannot read fails the test.
inline QList<Word> words(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QTest::qFail(qPrintable("pdftotext could not read " + pdf), __FILE__, __LINE__);
        return {};
    }
    QList<Word> list;
    int page = -1;
    static const QRegularExpression tag(QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" "
                                                       "xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    for (const QRegularExpressionMatch &m : tag.globalMatch(html)) {
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QLatin1String("&amp;"), QLatin1String("&"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""));
        list.append({text, QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                  QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                     std::max(0, page)});
    }
    return list;
}

// The pages of a text from read(), without the empty one after the last form feed.
inline QStringList pages(const QString &text)
{
    QStringList list = text.split(QLatin1Char('\f'));
    if (!list.isEmpty() && list.last().trimmed().isEmpty())
        list.removeLast();
    return list;
}

// How often the token stands on its own in the text (not as part of a longer number or code).
inline int count(const QString &text, const QString &token)
{
    const QRegularExpression re(QStringLiteral("(?<![0-9A-Za-z.])") + QRegularExpression::escape(token) +
                                QStringLiteral("(?![0-9A-Za-z])"));
    int n = 0;
    for (auto it = re.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

} // namespace PdfText

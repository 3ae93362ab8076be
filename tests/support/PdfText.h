#pragma once

#include <QProcess>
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
    // Readers map some shared glyphs of CJK fonts to the Kangxi radicals (⼯ for 工);
    // their compatibility form is the ideograph.
    // The simplified radicals (⻔ for 门) have no such form; they are listed here.
    static const QString radicals = QStringLiteral("⻅⻆⻉⻋⻓⻔⻙⻚⻛⻜⻢⻥⻦⻧⻨⻩⻪⻬⻮⻰⻳");
    static const QString ideographs = QStringLiteral("见角贝车长门韦页风飞马鱼鸟卤麦黄黾齐齿龙龟");
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (QChar &c : text) {
        if (c.unicode() >= 0x2F00 && c.unicode() <= 0x2FDF)
            c = QString(c).normalized(QString::NormalizationForm_KC).at(0);
        else if (const qsizetype i = radicals.indexOf(c); i >= 0)
            c = ideographs.at(i);
    }
    return text;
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

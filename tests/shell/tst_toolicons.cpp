#include "shell/ToolIcons.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QtTest>

using ToolIcons::Kind;

namespace {

constexpr Kind kLast = Kind::Select;

// Pixels a picture really covers (a missing SVG plugin or a broken file gives none).
int coveredPixels(const QImage &image)
{
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) > 64;
    return covered;
}

bool isGrey(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 64 && (std::abs(qRed(p) - qGreen(p)) > 8 || std::abs(qGreen(p) - qBlue(p)) > 8))
                return false;
        }
    return true;
}

} // namespace

class TestToolIcons : public QObject {
    Q_OBJECT

private slots:
    // Every command's own picture is built in and draws at the sizes the tool bars use, and the
    // icon a button gets draws too (the theme's picture where the desktop has one).
    void everyPictureDraws()
    {
        for (int k = 0; k <= int(kLast); ++k) {
            const Kind kind = Kind(k);
            const QString file = ToolIcons::fileOf(kind);
            QVERIFY2(QFile::exists(file), qPrintable(file));
            for (int size : {16, 24, 48}) {
                const QImage own = QIcon(file).pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
                QCOMPARE(own.size(), QSize(size, size));
                // A tenth of the square at least: the thinnest picture (an arrow) covers less than a quarter.
                QVERIFY2(coveredPixels(own) > size * size / 10, qPrintable(QStringLiteral("%1 at %2").arg(file).arg(size)));
                const QImage shown = ToolIcons::icon(kind).pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
                QVERIFY2(coveredPixels(shown) > 0, qPrintable(QStringLiteral("%1 at %2").arg(file).arg(size)));
            }
        }
        // Two commands never share a picture by mistake.
        QSet<QString> files;
        for (int k = 0; k <= int(kLast); ++k)
            files.insert(ToolIcons::fileOf(Kind(k)));
        QCOMPARE(files.size(), int(kLast) + 1);
    }

    // The icon of a kind is made once and shared, so each size is rendered once; a disabled
    // button shows its picture greyed.
    void sharedAndGreyedWhenDisabled()
    {
        QCOMPARE(ToolIcons::icon(Kind::PaySlip).cacheKey(), ToolIcons::icon(Kind::PaySlip).cacheKey());
        QVERIFY(ToolIcons::icon(Kind::PaySlip).cacheKey() != ToolIcons::icon(Kind::PaySheet).cacheKey());
        const QIcon icon = ToolIcons::icon(Kind::PaySlip);
        const QImage normal = icon.pixmap(24, 24, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage disabled = icon.pixmap(24, 24, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!isGrey(normal));
        QVERIFY(coveredPixels(disabled) > 0);
        QVERIFY(isGrey(disabled));
    }
};

QTEST_MAIN(TestToolIcons)
#include "tst_toolicons.moc"

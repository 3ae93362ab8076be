// The pay slip preview: the template beside the program, or a message naming it.

#include "wages/PaySlipPreview.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppPaths.h"
#include "wages/PaySlips.h"
#include "tests/support/PdfText.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QToolBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a month of twenty workers with two columns: column 0 gives the name, so row 0 is "员工1",
// and column 1 gives 1000.5 plus the row, so row 19 is 1019.5.
PaySlipTable smallMonth()
{
    PaySlipTable t;
    t.year = 2015;
    t.month = 3;
    t.company = QStringLiteral("甲乙厂");
    t.columns = {{QStringLiteral("员工姓名"), 70}, {QStringLiteral("计件工资"), 60}};
    t.rowCount = 20;
    t.value = [](int row, int column) {
        return column == 0 ? QVariant(QStringLiteral("员工%1").arg(row + 1)) : QVariant(1000.5 + row);
    };
    return t;
}

} // namespace

class PaySlipPreviewTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test. The program folder becomes m_dir, and the template is deleted so that
    // each test starts with no template at all.
    void init()
    {
        QVERIFY(m_dir.isValid());
        AppPaths::setExeDir(m_dir.path());
        QDir(m_dir.path()).mkpath("rep");
        // m_dir lives as long as the test object, so a template copied by an earlier test would
        // otherwise still be there.
        QFile::remove(PaySlips::defaultTemplateFile());
    }

    void previewFromTheTemplateBesideTheProgram()
    {
        QVERIFY(QFile::copy(QDir(qEnvironmentVariable("JJGZ_SOURCE_DIR")).filePath("rep/gzbar.frf"),
                            PaySlips::defaultTemplateFile()));
        Msg::Script msg;
        ModalScript modal;
        int pages = 0;
        QPageLayout::Orientation orientation = QPageLayout::Portrait;
        // Stands in for the preview dialog. It reads the page count and orientation, then rejects
        // the dialog so that nothing is printed.
        modal.on("QPrintPreviewDialog", [&](QDialog *d) {
            auto *view = d->findChild<QPrintPreviewWidget *>();
            // Asks the widget to lay out its pages before they are counted.
            view->updatePreview();
            pages = view->pageCount();
            orientation = view->orientation();
            return QDialog::Rejected;
        });
        const PaySlipTable t = smallMonth();
        PreviewPaySlips(nullptr, t);
        QCOMPARE(msg.texts(), QStringList());
        QCOMPARE(modal.shown, QStringList{"QPrintPreviewDialog"});
        // Twenty slips at six a page fill pages of 6, 6, 6 and 2.
        QCOMPARE(pages, 4); // six slips to a page
        QCOMPARE(orientation, QPageLayout::Landscape);
    }

    // "保存为PDF" in the preview's tool bar writes the slips shown; ".pdf" is added.
    void saveAsPdf()
    {
        QVERIFY(QFile::copy(QDir(qEnvironmentVariable("JJGZ_SOURCE_DIR")).filePath("rep/gzbar.frf"),
                            PaySlips::defaultTemplateFile()));
        Msg::Script msg;
        // Answers the save dialog with a path that has no extension, so the file read back
        // afterwards shows the ".pdf" the program added.
        msg.file(m_dir.filePath("三月工资条"), "PDF文件(*.pdf)");
        ModalScript modal;
        QString button;
        modal.on("QPrintPreviewDialog", [&](QDialog *d) {
            // Shows the dialog before the click so the tool bar button is a visible widget that
            // can be pressed.
            d->show();
            auto *save = d->findChild<QAction *>("actSavePdf");
            auto *bar = d->findChild<QToolBar *>();
            // If the action or the tool bar is missing, button stays empty and the comparison
            // after the call fails instead of crashing.
            if (save && bar && bar->widgetForAction(save)) {
                button = save->text();
                QTest::mouseClick(bar->widgetForAction(save), Qt::LeftButton);
            }
            return int(QDialog::Rejected);
        });
        PreviewPaySlips(nullptr, smallMonth());
        QCOMPARE(button, QString("保存为PDF"));
        QCOMPARE(msg.texts(), QStringList());
        QCOMPARE(msg.fileRequests, 1);
        const QString text = PdfText::read(m_dir.filePath("三月工资条.pdf"));
        // Stops here if reading the PDF already failed the test.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(PdfText::count(text, "工资月份：2015年3月"), 20);
        for (int r = 0; r < 20; ++r)
            QCOMPARE(PdfText::count(text, QStringLiteral("员工%1").arg(r + 1)), 1);
    }

    // The template's trouble is told, naming the file, and no preview opens.
    void templateMissingOrDamaged_data()
    {
        // The empty value leaves the template deleted by init, which is what makes the "missing"
        // row missing.
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("找不到工资条模板文件：%1");
        QTest::newRow("damaged") << QByteArray("{ \"version\": 1, \"page\": {} ")
                                 << QStringLiteral(
                                        "工资条模板文件有误：%1\n第1行第28列：对象没有以“}”结束，或缺少逗号");
    }
    void templateMissingOrDamaged()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        if (!content.isEmpty()) {
            QFile f(PaySlips::defaultTemplateFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        Msg::Script msg;
        ModalScript modal;
        PreviewPaySlips(nullptr, smallMonth());
        // The expected message names rep/gzbar.frf under the program folder set in init, written
        // with native separators.
        QCOMPARE(msg.texts(), QStringList{message.arg(QDir::toNativeSeparators(m_dir.filePath("rep/gzbar.frf")))});
        QCOMPARE(msg.messages[0].caption, QStringLiteral("错误"));
        // A template fault stops before any preview dialog is shown.
        QCOMPARE(modal.shown, QStringList());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(PaySlipPreviewTest)
#include "tst_payslippreview.moc"

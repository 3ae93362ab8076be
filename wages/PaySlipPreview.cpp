/*
 * Shows the month's pay slips in a print preview drawn from the chosen template, with toolbar
 * controls to switch templates and to write one protected file per worker. usable() loads a
 * template and refuses one that fails its checks or would cut a text, telling the user why; the
 * preview opens only when the chosen template passes. The paint handler, the PDF save, the
 * template box and the file action all share the report and data locals, so after a switch the
 * next repaint, PDF or file run uses the new template. writeFiles() asks for a folder and a
 * confirmation before PaySlipFiles::write does the work.
 */
#include "wages/PaySlipPreview.h"

#include "shell/Application.h"
#include "shell/BandReport.h"
#include "shell/GridPrint.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/IniFile.h"
#include "store/SystemParams.h"
#include "wages/PaySlipFiles.h"
#include "wages/PaySlipTemplates.h"
#include "wages/PaySlips.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QToolBar>
#include <optional>

namespace {

const QString kTitle = QStringLiteral("工资条");

// The template of that name, ready for these slips; the fault told and nothing when it is not.
std::optional<BandReport> usable(const QString &name, const PaySlipTable &table)
{
    // The template is checked against these slips' data and then for cut texts, so a failure at
    // either step yields no report.
    try {
        BandReport report = PaySlips::loadTemplate(PaySlipTemplates::fileOf(AppPaths::exeDir(), name));
        report.check(PaySlips::reportData(table, report));
        if (const QStringList cuts = PaySlips::cutTexts(report, table); !cuts.isEmpty())
            throw AppError(report.faultText(PaySlips::cutMessage(cuts)));
        return report;
    } catch (const DbError &) {
        throw;
    } catch (const AppError &e) {
        Msg::error(e.message());
        return std::nullopt;
    }
}

QString iniFile()
{
    // config.ini lies in the program's own folder.
    return QDir(AppPaths::exeDir()).filePath(QStringLiteral("config.ini"));
}

// "分发文件": the folder, a last word with the rule, then the files, and what became of them.
void writeFiles(QWidget *parent, const QSqlDatabase &db, const BandReport &report, const PaySlipTable &table)
{
    // The folder offered first is the last one chosen, or the home folder when none is stored.
    const QString last = IniFile(iniFile()).read(QStringLiteral("PaySlip"), QStringLiteral("SplitDir"), QDir::homePath());
    const QString dir = Msg::folder(QStringLiteral("分发文件：选择存放工资条文件的文件夹"), last);
    if (dir.isEmpty())
        return;
    // The choice is stored before the question, so it is remembered even when the user then
    // declines.
    IniFile(iniFile()).write(QStringLiteral("PaySlip"), QStringLiteral("SplitDir"), dir);
    const PaySlipPassword rule = SystemParams::paySlipPassword(db);
    QString question =
        QStringLiteral("为%1的%2名员工各生成一个工资条文件，放在：\n%3\n文件密码：%4")
            .arg(PaySlips::monthText({table.year, table.month}))
            .arg(table.rowCount)
            .arg(QDir::toNativeSeparators(QDir(dir).filePath(PaySlipFiles::monthFolderName({table.year, table.month}))),
                 SystemParams::paySlipPasswordText(rule));
    // With the rule None, the question warns that anyone can open the files.
    if (rule == PaySlipPassword::None)
        question += QStringLiteral("（任何人都能打开这些文件）");
    if (!Msg::ask(question + QStringLiteral("\n要生成吗？")))
        return;
    // A null cancel text gives a dialog with no cancel button, so the run cannot be stopped
    // part-way.
    QProgressDialog progress(QStringLiteral("正在生成工资条文件..."), QString(), 0, table.rowCount, parent);
    progress.setObjectName(QStringLiteral("frmSplitProgress"));
    progress.setWindowTitle(kTitle);
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only when the run lasts longer than half a second.
    progress.setMinimumDuration(500);
    PaySlipFiles::Outcome out;
    try {
        out = PaySlipFiles::write(db, report, table, dir, rule, [&progress](int done, int) {
            progress.setValue(done);
            // Events other than user input are processed so the dialog repaints while the files
            // are written, and clicks are not handled in the meantime.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const DbError &) {
        throw;
    } catch (const AppError &e) {
        // A failure shows its message, and any files written before it stay in the folder.
        Msg::error(e.message());
        return;
    }
    // The progress dialog is closed before the summary appears.
    progress.reset();
    Msg::inform(PaySlipFiles::summary(out, rule));
}

} // namespace

void PreviewPaySlips(QWidget *parent, const PaySlipTable &table, const QSqlDatabase &db)
{
    const QString appDir = AppPaths::exeDir();
    QString name = PaySlipTemplates::chosen(appDir);
    std::optional<BandReport> report = usable(name, table);
    if (!report)
        return;
    // data holds the rows in the form the current template needs, and it is rebuilt whenever the
    // template changes.
    BandReportData data = PaySlips::reportData(table, *report);

    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report->pageLayout());
    printer.setDocName(kTitle);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("frmPrintPreview"));
    preview.setWindowTitle(QStringLiteral("打印预览"));
    ConnectGuarded(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&report, &data](QPrinter *p) { report->render(p, data); });
    AddSavePdfButton(&preview, kTitle,
                     [&report, &table](const QString &file) { PaySlips::writePdf(file, table, *report); });

    // The template, chosen by name; the choice holds for the next slips, here and in jjgz-cli.
    auto *bar = preview.findChild<QToolBar *>();
    auto *cboTemplate = new QComboBox(&preview);
    cboTemplate->setObjectName(QStringLiteral("cboTemplate"));
    cboTemplate->addItems(PaySlipTemplates::names(appDir));
    cboTemplate->setCurrentText(name);
    cboTemplate->setToolTip(QStringLiteral("工资条格式（Alt+G），在“工资条格式”中修改"));
    auto *label = new QLabel(QStringLiteral(" 格式(&G)："), &preview);
    label->setBuddy(cboTemplate);
    auto *split = new QAction(QStringLiteral("分发文件..."), &preview);
    split->setObjectName(QStringLiteral("actSplit"));
    split->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    split->setToolTip(QStringLiteral("分发文件（Ctrl+D）：每位员工一个加密码的PDF文件，并列出发送清单"));
    // Writing files reads the password rule from the database, so the action is disabled without a
    // valid connection.
    split->setEnabled(db.isValid());
    if (bar) {
        bar->addSeparator();
        bar->addWidget(label);
        bar->addWidget(cboTemplate);
        bar->addAction(split);
    }
    preview.addAction(split); // its key works wherever the focus is
    ConnectGuarded(cboTemplate, &QComboBox::currentTextChanged, &preview, [&, cboTemplate](const QString &chosen) {
        std::optional<BandReport> next = usable(chosen, table);
        if (!next) {
            // When the chosen template fails, the box goes back to the previous name; the blocker
            // keeps that change from running this handler again.
            const QSignalBlocker block(cboTemplate);
            cboTemplate->setCurrentText(name);
            return;
        }
        name = chosen;
        report = std::move(next);
        data = PaySlips::reportData(table, *report);
        // The choice is saved only after the new template has passed usable().
        PaySlipTemplates::choose(appDir, name);
        // The printer takes the new template's page layout before the preview is redrawn.
        printer.setPageLayout(report->pageLayout());
        if (auto *view = preview.findChild<QPrintPreviewWidget *>())
            view->updatePreview();
    });
    ConnectGuarded(split, &QAction::triggered, &preview, [&] { writeFiles(&preview, db, *report, table); });
    ExecModal(&preview);
}

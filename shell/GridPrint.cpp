#include "shell/GridPrint.h"

#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/GridPrintRenderer.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/AppPaths.h"

#include <QAction>
#include <QDir>
#include <QGraphicsView>
#include <QScreen>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>

#include <algorithm>

void PrintGridPreview(DataGrid *grid, const QString &title, const QString &subtitle)
{
    if (!grid)
        return;
    grid->commitEditor();
    PrintTablesPreview(grid->window(), {grid->printTable(title, subtitle)}, title);
}

void PrintTablesPreview(QWidget *parent, const QList<PrintTable> &tables, const QString &documentName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(GridPrintRenderer::pageLayout(tables));
    printer.setDocName(documentName);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("frmPrintPreview"));
    preview.setWindowTitle(QStringLiteral("打印预览"));
    ConnectGuarded(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&tables](QPrinter *p) { GridPrintRenderer::renderAll(p, tables); });
    AddSavePdfButton(&preview, documentName,
                     [&tables](const QString &file) { GridPrintRenderer::writePdf(file, tables); });
    ExecModal(&preview);
}

void AddSavePdfButton(QPrintPreviewDialog *preview, const QString &documentName,
                      const std::function<void(const QString &fileName)> &write)
{
    auto *action = new QAction(QStringLiteral("保存为PDF"), preview);
    action->setObjectName(QStringLiteral("actSavePdf"));
    action->setToolTip(QStringLiteral("把预览的内容保存为PDF文件"));
    QToolBar *bar = preview->findChild<QToolBar *>();
    if (bar) {
        bar->addSeparator();
        bar->addAction(action);
    } else {
        preview->addAction(action);
    }
    FitPreviewToScreen(preview);
    ConnectGuarded(action, &QAction::triggered, preview, [preview, documentName, write] {
        const QString filter = QStringLiteral("PDF文件(*.pdf)");
        QString name = Msg::saveFileName(QStringLiteral("保存为PDF"),
                                         QDir(AppPaths::exeDir()).filePath(documentName + QStringLiteral(".pdf")),
                                         {filter});
        if (name.isEmpty())
            return;
        if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            name += QStringLiteral(".pdf");
        try {
            write(name);
        } catch (const AppError &e) {
            Msg::saveFailed(e.message());
        }
    });
}

void FitPreviewToScreen(QPrintPreviewDialog *preview)
{
    const QScreen *screen = preview->parentWidget() ? preview->parentWidget()->screen() : preview->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Most of the screen: a page is read, not guessed at.
    constexpr double kShare = 0.92;
    const QSize size(int(area.width() * kShare), int(area.height() * kShare));
    preview->resize(size);
    preview->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    // Every tool button in sight, also on a screen 1024 pixels wide: smaller icons when the
    // bar would not fit.
    if (QToolBar *bar = preview->findChild<QToolBar *>()) {
        for (int icon : {24, 20, 16}) {
            bar->setIconSize(QSize(icon, icon));
            if (bar->sizeHint().width() <= size.width())
                break;
        }
    }
    // Zooming keeps the middle of what is being looked at where it is.
    if (auto *view = preview->findChild<QGraphicsView *>()) {
        view->setTransformationAnchor(QGraphicsView::AnchorViewCenter);
        view->setResizeAnchor(QGraphicsView::AnchorViewCenter);
        // The pages have the focus when it opens, so that the paging and zoom keys reach them.
        view->setFocus(Qt::OtherFocusReason);
    }
    // A landscape page (the pay sheet, wide lists) shown whole would be too small to read on
    // such a screen: it opens as wide as the window instead, read by scrolling down. The
    // dialog's own "fit width" button (the first of its two fit buttons) is pressed, so that
    // it shows what is in force.
    if (preview->printer() && preview->printer()->pageLayout().orientation() == QPageLayout::Landscape) {
        if (QToolBar *bar = preview->findChild<QToolBar *>()) {
            for (QAction *a : bar->actions()) {
                if (a->isCheckable() && a->actionGroup()) {
                    a->trigger();
                    break;
                }
            }
        }
    }
    AddPreviewKeys(preview);
}

void AddPreviewKeys(QPrintPreviewDialog *preview)
{
    auto *pages = preview->findChild<QPrintPreviewWidget *>();
    if (!pages)
        return;
    const auto key = [preview](const QString &name, const QList<QKeySequence> &keys, auto &&what) {
        auto *action = new QAction(preview);
        action->setObjectName(name);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, preview, what);
        preview->addAction(action);
    };
    // Page by page, and to either end (the page number field keeps Home and End while it is
    // being typed in).
    key(QStringLiteral("actNextPage"), {QKeySequence(Qt::Key_PageDown)},
        [pages] { pages->setCurrentPage(std::min(pages->pageCount(), pages->currentPage() + 1)); });
    key(QStringLiteral("actPreviousPage"), {QKeySequence(Qt::Key_PageUp)},
        [pages] { pages->setCurrentPage(std::max(1, pages->currentPage() - 1)); });
    key(QStringLiteral("actFirstPage"), {QKeySequence(Qt::Key_Home)}, [pages] { pages->setCurrentPage(1); });
    key(QStringLiteral("actLastPage"), {QKeySequence(Qt::Key_End)},
        [pages] { pages->setCurrentPage(pages->pageCount()); });
    // + and − zoom, from the main keyboard (= is + without Shift) and the number pad.
    key(QStringLiteral("actZoomIn"),
        {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus),
         QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        [pages] { pages->zoomIn(); });
    key(QStringLiteral("actZoomOut"),
        {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus),
         QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        [pages] { pages->zoomOut(); });
    // Esc closes the preview, also while the pages have the focus.
    key(QStringLiteral("actClosePreview"), {QKeySequence(Qt::Key_Escape)}, [preview] { preview->reject(); });
}

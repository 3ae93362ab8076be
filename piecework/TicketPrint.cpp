/*
 * Opens a print preview of bundle tickets, worker cards or team cards. Each entry point first
 * builds its labels from the database through TicketSheets; when that throws, Msg::tryOrRefuse
 * shows the refusal and nothing opens. The shared preview() sets up an A4 printer and redraws the
 * pages through the render callable whenever the dialog asks. It also adds a button that writes
 * the same labels to a PDF file through the write callable.
 */
#include "piecework/TicketPrint.h"

#include "piecework/TicketSheets.h"
#include "shell/Application.h"
#include "shell/GridPrint.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppError.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

template <typename Render, typename Write>
void preview(QWidget *parent, const QString &title, Render render, Write write)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(TicketSheets::pageLayout());
    printer.setDocName(title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("frmPrintPreview"));
    dialog.setWindowTitle(QStringLiteral("打印预览"));
    // The lambda holds render by value, so the labels render copied stay alive for every repaint
    // while the dialog is open.
    ConnectGuarded(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [render](QPrinter *p) { render(p); });
    AddSavePdfButton(&dialog, title, write);
    ExecModal(&dialog);
}

} // namespace

void PreviewBundleTickets(QWidget *parent, const QSqlDatabase &db, const QString &orderno, const QList<int> &bundlenos)
{
    QList<BundleTicket> tickets;
    if (!Msg::tryOrRefuse([&] { tickets = TicketSheets::tickets(db, orderno, bundlenos); }))
        return;
    // The title names the printer document and is also handed to the PDF button.
    const QString title = QStringLiteral("菲票 %1").arg(orderno);
    preview(
        parent, title, [tickets](QPrinter *p) { TicketSheets::renderTickets(p, tickets); },
        [tickets, title](const QString &file) { TicketSheets::writeTicketsPdf(file, tickets, title); });
}

void PreviewWorkerCards(QWidget *parent, const QSqlDatabase &db, const QStringList &wkcodes)
{
    QList<WorkerCard> cards;
    if (!Msg::tryOrRefuse([&] { cards = TicketSheets::cards(db, wkcodes); }))
        return;
    const QString title = QStringLiteral("员工卡");
    preview(
        parent, title, [cards](QPrinter *p) { TicketSheets::renderCards(p, cards); },
        [cards, title](const QString &file) { TicketSheets::writeCardsPdf(file, cards, title); });
}

void PreviewTeamCards(QWidget *parent, const QSqlDatabase &db, const QStringList &tmcodes)
{
    QList<WorkerCard> cards;
    if (!Msg::tryOrRefuse([&] { cards = TicketSheets::teamCards(db, tmcodes); }))
        return;
    const QString title = QStringLiteral("班组卡");
    preview(
        parent, title, [cards](QPrinter *p) { TicketSheets::renderCards(p, cards); },
        [cards, title](const QString &file) { TicketSheets::writeCardsPdf(file, cards, title); });
}

#pragma once

#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;

// Bundle tickets (菲票) and worker cards (员工卡) on A4 label pages: what the windows preview and
// print and jjgz-cli writes as PDF. A ticket is one bundle of an order: the order, the spec, the
// bundle's number, colour, size and count, and a tear-off stub per process of the spec's catalogue,
// each with its QR code and the code's digits beneath (ScanCodes), never a price. A card carries a
// worker's name, code and department and the QR code of the card; a team card (班组卡) the team's
// name, code and members.

struct TicketStub {
    QString gxcode;
    QString gxname;
    QString code; // ScanCodes::stub
};

struct BundleTicket {
    QString orderno;
    QString gzcode;
    QString gzname;
    int bundleno = 0;
    qint64 bundleId = 0;
    double sl = 0;
    QString color;
    QString size;
    QList<TicketStub> stubs;
};

struct WorkerCard {
    QString wkcode; // a team card: the team's code
    QString wkname; // a team card: the team's name
    QString bmname; // a team card: its members' names
    QString code;   // ScanCodes::card, or ScanCodes::teamCard
    bool team = false;
};

// Where a stub or a card is: its page (from 1), its box in millimetres from the page's top left,
// and the code its QR code carries. A scanner reads one label at a time; so do the tests.
struct LabelPlace {
    int page = 1;
    QRectF box;
    QString code;
};

namespace TicketSheets {

// Bundle numbers as a list of numbers and ranges: "1-10,12" (spaces and "，" allowed). The refusal,
// or empty text and *bundles set, ascending and each once.
QString parseBundles(const QString &text, QList<int> *bundles);

// The tickets of the order's bundles named (every bundle when none is named), by bundle number.
// Throws AppError: "生产单A001不存在", "生产单A001没有第9扎", "生产单A001没有扎", a spec whose
// catalogue has no process ("产品规格[01]衬衫没有工序"), a code that cannot be printed.
QList<BundleTicket> tickets(const QSqlDatabase &db, const QString &orderno, const QList<int> &bundlenos = {});

// The cards of the workers named, in the order named; of every worker who has not left, by code,
// when none is named. Throws AppError ("员工0009不存在").
QList<WorkerCard> cards(const QSqlDatabase &db, const QStringList &wkcodes = {});

// The cards of the teams named, in the order named; of every team with members, by code, when none
// is named. A team card carries the team's name, code and members. Throws AppError
// ("班组T9不存在", "班组[T1]裁剪组没有成员").
QList<WorkerCard> teamCards(const QSqlDatabase &db, const QStringList &tmcodes = {});

QList<LabelPlace> ticketPlaces(const QList<BundleTicket> &tickets);
QList<LabelPlace> cardPlaces(const QList<WorkerCard> &cards);

// A4 portrait; the labels keep their own margins.
QPageLayout pageLayout();

// Draws the pages on the device (a printer, a PDF writer) set to pageLayout(); returns the
// number of pages. Throws AppError when a code cannot be made into a QR code.
int renderTickets(QPagedPaintDevice *device, const QList<BundleTicket> &tickets);
int renderCards(QPagedPaintDevice *device, const QList<WorkerCard> &cards);

// The same pages as a PDF file, written whole or not at all. Throws AppError.
void writeTicketsPdf(const QString &fileName, const QList<BundleTicket> &tickets, const QString &title);
void writeCardsPdf(const QString &fileName, const QList<WorkerCard> &cards, const QString &title);

} // namespace TicketSheets

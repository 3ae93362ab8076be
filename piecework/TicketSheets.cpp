/*
 * Builds bundle tickets, worker cards and team cards from the database and draws them on A4 pages,
 * for a printer or a PDF file. tickets(), cards() and teamCards() read the rows and ask ScanCodes
 * for each label's code, throwing AppError before anything is drawn. ticketLayout() and
 * cardPlaces() work out in millimetres the page and box of every label. The render functions draw
 * at those same places, turning pages as the page numbers rise.
 */
#include "piecework/TicketSheets.h"

#include "masterdata/Teams.h"

#include "piecework/ScanCodes.h"
#include "shell/PrintFonts.h"
#include "store/AppError.h"
#include "store/DisplayFormat.h"
#include "store/Sql.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <qrencode.h>

namespace TicketSheets {

// Full-width commas and dashes become ASCII first, so each comma-separated piece must be one
// number or one range. Any piece that fails refuses the whole text, and empty text gives one empty
// piece, which fails too. Example: "3-5, 1，4" gives 3,4,5 and then 1, skips the repeated 4, and
// sorts to 1,3,4,5.
QString parseBundles(const QString &text, QList<int> *bundles)
{
    QString t = text;
    t.replace(QStringLiteral("，"), QStringLiteral(",")).replace(QStringLiteral("－"), QStringLiteral("-"));
    QSet<int> seen;
    QList<int> out;
    // At most nine digits per number, so toInt() always fits in an int.
    static const QRegularExpression part(QStringLiteral("^\\s*(\\d{1,9})\\s*(?:-\\s*(\\d{1,9})\\s*)?$"));
    for (const QString &p : t.split(QLatin1Char(','))) {
        const QRegularExpressionMatch m = part.match(p);
        if (!m.hasMatch())
            return QStringLiteral("扎号不正确：%1（例：1-10,12）").arg(p.trimmed());
        const int from = m.captured(1).toInt();
        const int to = m.captured(2).isEmpty() ? from : m.captured(2).toInt();
        if (from < 1 || to < from)
            return QStringLiteral("扎号不正确：%1（例：1-10,12）").arg(p.trimmed());
        // One range may hold at most 100001 numbers, so a typo such as 1-999999999 cannot build a
        // huge list.
        if (to - from > 100000)
            return QStringLiteral("扎号范围太大：%1").arg(p.trimmed());
        for (int n = from; n <= to; ++n)
            if (!seen.contains(n)) {
                seen.insert(n);
                out << n;
            }
    }
    std::sort(out.begin(), out.end());
    *bundles = out;
    return QString();
}

// The order's head is read once and copied into every ticket. All the order's bundles are read in
// bundle-number order and filtered here, so tickets come out by number whatever order bundlenos
// has.
QList<BundleTicket> tickets(const QSqlDatabase &db, const QString &orderno, const QList<int> &bundlenos)
{
    BundleTicket head;
    {
        SqlQuery q(db, QStringLiteral("select o.orderno, o.gzcode, g.gzname from jjorder o"
                                      " left join jjgz g on g.gzcode = o.gzcode where o.orderno = :o"));
        q.bind(QStringLiteral(":o"), orderno).exec();
        if (!q.next())
            throw AppError(QStringLiteral("生产单%1不存在").arg(orderno));
        head.orderno = q.value(0).toString();
        head.gzcode = q.value(1).toString();
        head.gzname = q.value(2).toString();
    }
    QList<std::pair<QString, QString>> processes;
    {
        SqlQuery q(db, QStringLiteral("select gxcode, gxname from jjgx where gzcode = :gz order by gxcode"));
        q.bind(QStringLiteral(":gz"), head.gzcode).exec();
        while (q.next())
            processes.append({q.value(0).toString(), q.value(1).toString()});
    }
    // A spec with no process would give tickets without any stub, so it is refused.
    if (processes.isEmpty())
        throw AppError(QStringLiteral("产品规格[%1]%2没有工序，不能打印菲票").arg(head.gzcode, head.gzname));

    QList<BundleTicket> out;
    SqlQuery q(db, QStringLiteral("select id, bundleno, sl, color, size from jjbundle where orderno = :o order by bundleno"));
    q.bind(QStringLiteral(":o"), head.orderno).exec();
    // An empty list means every bundle of the order.
    const QSet<int> wanted(bundlenos.begin(), bundlenos.end());
    QSet<int> found;
    while (q.next()) {
        const int no = q.value(1).toInt();
        if (!wanted.isEmpty() && !wanted.contains(no))
            continue;
        BundleTicket t = head;
        t.bundleId = q.value(0).toLongLong();
        t.bundleno = no;
        t.sl = q.value(2).toDouble();
        t.color = q.value(3).toString();
        t.size = q.value(4).toString();
        for (const auto &[gx, name] : processes) {
            const QString code = ScanCodes::stub(t.bundleId, gx);
            // Every stub code is made before anything is drawn, so a bundle id or process code
            // that cannot be encoded stops the whole run.
            if (code.isEmpty())
                throw AppError(QStringLiteral("第%1扎（编号%2）工序%3不能编入条码").arg(no).arg(t.bundleId).arg(gx));
            t.stubs.append({gx, name, code});
        }
        found.insert(no);
        out.append(t);
    }
    // The check runs after the scan, so the first named bundle the order lacks is reported; a
    // number named twice still yields one ticket.
    for (const int no : bundlenos)
        if (!found.contains(no))
            throw AppError(QStringLiteral("生产单%1没有第%2扎").arg(head.orderno).arg(no));
    // Reached only when the order has no bundle rows and none was named.
    if (out.isEmpty())
        throw AppError(QStringLiteral("生产单%1没有扎").arg(head.orderno));
    return out;
}

// Both cases share one select; add turns a row into a card and throws when ScanCodes cannot encode
// the worker's code.
QList<WorkerCard> cards(const QSqlDatabase &db, const QStringList &wkcodes)
{
    const QString select = QStringLiteral("select w.wkcode, w.wkname, d.bmname from worker w"
                                          " left join depart d on d.bmcode = w.bmcode");
    QList<WorkerCard> out;
    const auto add = [&out](SqlQuery &q) {
        WorkerCard c{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), QString()};
        c.code = ScanCodes::card(c.wkcode);
        if (c.code.isEmpty())
            throw AppError(QStringLiteral("员工代码%1不能编入条码").arg(c.wkcode));
        out.append(c);
    };
    if (wkcodes.isEmpty()) {
        // Null states are kept explicitly, because state <> 1 alone is not true for null in SQL;
        // only state 1 is left out.
        SqlQuery q(db, select + QStringLiteral(" where w.state is null or w.state <> 1 order by w.wkcode"));
        q.exec();
        while (q.next())
            add(q);
        if (out.isEmpty())
            throw AppError(QStringLiteral("没有在职的员工"));
        return out;
    }
    // One query is rebound per code, so the cards follow the order of wkcodes, and a code named
    // twice gives two cards.
    SqlQuery q(db, select + QStringLiteral(" where w.wkcode = :wk"));
    for (const QString &wk : wkcodes) {
        q.bind(QStringLiteral(":wk"), wk).exec();
        if (!q.next())
            throw AppError(QStringLiteral("员工%1不存在").arg(wk));
        add(q);
    }
    return out;
}

// All teams are collected before any card is built, so one missing or memberless team named
// refuses the whole list. With no names, memberless teams are skipped instead. The card reuses
// WorkerCard's fields, with the members' names joined by 、 in bmname.
QList<WorkerCard> teamCards(const QSqlDatabase &db, const QStringList &tmcodes)
{
    QList<TeamRow> teams;
    if (tmcodes.isEmpty()) {
        for (const TeamRow &t : Teams::all(db))
            if (!t.members.isEmpty())
                teams.append(t);
        if (teams.isEmpty())
            throw AppError(QStringLiteral("没有有成员的班组"));
    } else {
        for (const QString &tm : tmcodes) {
            const TeamRow t = Teams::find(db, tm);
            if (t.tmcode.isEmpty())
                throw AppError(QStringLiteral("班组%1不存在").arg(tm));
            if (t.members.isEmpty())
                throw AppError(QStringLiteral("班组[%1]%2没有成员").arg(t.tmcode, t.tmname));
            teams.append(t);
        }
    }
    QList<WorkerCard> out;
    for (const TeamRow &t : teams) {
        WorkerCard c{t.tmcode, t.tmname, Teams::memberNames(db, t).join(QStringLiteral("、")),
                     ScanCodes::teamCard(t.tmcode), true};
        if (c.code.isEmpty())
            throw AppError(QStringLiteral("班组代码%1不能编入条码").arg(t.tmcode));
        out.append(c);
    }
    return out;
}

// Zero margins: every label position is measured from the paper's edge, and the labels keep their
// own margins.
QPageLayout pageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
}

namespace {

// Millimetres on the page to the device's units, from the page's top left corner.
class Page {
public:
    // k turns millimetres into device units using the horizontal logical DPI for both axes. The
    // origin is the paint rectangle's top-left corner in device units. box() subtracts it, so a
    // box given from the paper's corner lands there even when the device keeps margins.
    Page(QPagedPaintDevice *device, QPainter &painter)
        : m_device(device), m_painter(painter), m_k(device->logicalDpiX() / 25.4),
          m_origin(device->pageLayout().paintRectPixels(device->logicalDpiX()).topLeft())
    {
    }
    double mm(double v) const { return v * m_k; }
    QRectF box(double x, double y, double w, double h) const
    {
        return QRectF(mm(x) - m_origin.x(), mm(y) - m_origin.y(), mm(w), mm(h));
    }
    QPainter &painter() { return m_painter; }
    // A failed newPage() stops drawing with AppError. The page opened by QPainter::begin() counts
    // as page 1.
    void next()
    {
        if (!m_device->newPage())
            throw AppError(QStringLiteral("无法开始新的一页"));
        ++m_pages;
    }
    int pages() const { return m_pages; }

private:
    QPagedPaintDevice *m_device;
    QPainter &m_painter;
    double m_k;
    QPointF m_origin;
    int m_pages = 1;
};

// The text in the box, never cut: the largest size from maxPt down to minPt at which it fits
// (wrapped at words), and at minPt wrapped anywhere.
void fitText(QPainter &p, const QRectF &box, const QString &text, const QString &family, double maxPt, double minPt,
             int align, bool bold = false)
{
    QFont font = PrintFonts::font(family);
    font.setBold(bold);
    const int flags = align | Qt::TextWordWrap;
    // Tries sizes in half-point steps; 14 down to 5 pt is 19 tries. Each size is measured on the
    // painter's own device so the fit matches the output, with half a unit of slack for rounding.
    for (double pt = maxPt; pt >= minPt; pt -= 0.5) {
        font.setPointSizeF(pt);
        const QFontMetricsF fm(font, p.device());
        const QRectF need = fm.boundingRect(box, flags, text);
        if (need.width() <= box.width() + 0.5 && need.height() <= box.height() + 0.5) {
            p.setFont(font);
            p.drawText(box, flags, text);
            return;
        }
    }
    // Nothing fit: the text is drawn at the smallest size with breaks allowed inside words, so a
    // long code without spaces still wraps.
    font.setPointSizeF(minPt);
    p.setFont(font);
    QTextOption option{Qt::Alignment(align)};
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.drawText(box, text, option);
}

// The QR code of text in a square box, its quiet zone of four modules inside the box.
void drawQr(QPainter &p, const QRectF &box, const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    // Version 0 lets the library pick the smallest symbol that holds the text, at error-correction
    // level M in 8-bit mode with case kept.
    QRcode *qr = QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!qr)
        throw AppError(QStringLiteral("无法生成二维码：%1").arg(text));
    const int n = qr->width;
    // Leaves four modules of quiet zone on each side. In a stub's 29 mm box, a 21-module symbol
    // gets 29 / (21 + 8) = 1 mm modules, starting 4 mm in.
    const double module = std::min(box.width(), box.height()) / (n + 8);
    const QPointF origin = box.topLeft() + QPointF(4 * module, 4 * module);
    // One path of the dark runs of each row: filled at once, with no seams between modules.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n;) {
            // Bit 0 of each byte marks a dark module; the other bits are ignored.
            if (!(qr->data[y * n + x] & 1)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < n && (qr->data[y * n + end] & 1))
                ++end;
            path.addRect(QRectF(origin.x() + x * module, origin.y() + y * module, (end - x) * module, module));
            x = end;
        }
    }
    QRcode_free(qr);
    p.save();
    // With antialiasing off, module edges are filled hard rather than blended.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(path, Qt::black);
    p.restore();
}

const QString kSerif = QStringLiteral("宋体");
const QString kSans = QStringLiteral("黑体");

// Ticket geometry, millimetres.
constexpr double kMargin = 8;
constexpr double kPageW = 210, kPageH = 297;
// 194 mm of width between the margins, split into five stubs of 38.8 mm per row.
constexpr double kWidth = kPageW - 2 * kMargin;
constexpr int kStubsPerRow = 5;
constexpr double kStubW = kWidth / kStubsPerRow;
constexpr double kStubH = 46;
constexpr double kHeadH = 15;
constexpr double kGap = 5;

void dashedBox(QPainter &p, const QRectF &box)
{
    QPen pen(Qt::black);
    pen.setStyle(Qt::DashLine);
    pen.setWidthF(p.device()->logicalDpiX() / 25.4 * 0.2); // 0.2 mm: the dashes show on paper
    p.setPen(pen);
    p.drawRect(box);
    // The plain pen is restored so that later text is not drawn with the dashed pen.
    p.setPen(Qt::black);
}

void drawHead(Page &page, const BundleTicket &t, double y, bool continued)
{
    QPainter &p = page.painter();
    // Six cells span the full 194 mm in one 15 mm row; the last cell takes what the fixed widths
    // leave, 194 − 166 = 28 mm.
    const struct {
        QString label;
        QString value;
        double width;
    } cells[] = {
        {QStringLiteral("生产单"), t.orderno, 34},
        {QStringLiteral("产品规格"), QStringLiteral("[%1]%2").arg(t.gzcode, t.gzname), 58},
        {QStringLiteral("扎号"), QString::number(t.bundleno) + (continued ? QStringLiteral("（续）") : QString()), 24},
        {QStringLiteral("颜色"), t.color, 28},
        {QStringLiteral("尺码"), t.size, 22},
        {QStringLiteral("数量"), FormatFloat(t.sl, DisplayFormats::Quantity), kWidth - 34 - 58 - 24 - 28 - 22},
    };
    double x = kMargin;
    QPen pen(Qt::black);
    pen.setWidthF(page.mm(0.3));
    for (const auto &c : cells) {
        p.setPen(pen);
        p.drawRect(page.box(x, y, c.width, kHeadH));
        p.setPen(Qt::black);
        // The label sits in a 4 mm band at the top of the cell, and the value is bold and centred
        // in the 9.8 mm below.
        fitText(p, page.box(x + 1, y + 0.6, c.width - 2, 4), c.label, kSans, 7, 5, Qt::AlignLeft | Qt::AlignTop);
        fitText(p, page.box(x + 1, y + 4.6, c.width - 2, kHeadH - 5.2), c.value, kSans, 14, 5,
                Qt::AlignCenter, true);
        x += c.width;
    }
}

// Inside a 38.8 × 46 mm dashed box, from the top: the process in bold, a line with order, bundle
// and quantity, then a 29 mm QR code 4.9 mm from each side. The code's text fills the 3.8 mm left
// at the bottom.
void drawStub(Page &page, const BundleTicket &t, const TicketStub &s, double x, double y)
{
    QPainter &p = page.painter();
    dashedBox(p, page.box(x, y, kStubW, kStubH));
    fitText(p, page.box(x + 1.5, y + 1, kStubW - 3, 7.5), QStringLiteral("[%1]%2").arg(s.gxcode, s.gxname), kSans, 11,
            5, Qt::AlignCenter, true);
    fitText(p, page.box(x + 1.5, y + 8.5, kStubW - 3, 3.6),
            QStringLiteral("%1 第%2扎 数量%3").arg(t.orderno).arg(t.bundleno).arg(FormatFloat(t.sl, DisplayFormats::Quantity)),
            kSerif, 7, 4.5, Qt::AlignCenter);
    const double qr = 29;
    drawQr(p, page.box(x + (kStubW - qr) / 2, y + 12.2, qr, qr), s.code);
    fitText(p, page.box(x + 1, y + 12.2 + qr, kStubW - 2, kStubH - 13.2 - qr), s.code,
            kSans, 8, 4.5, Qt::AlignCenter);
}

} // namespace

namespace {

// Where everything of the tickets goes: a ticket starts where its head and first row of stubs
// fit; a ticket taller than what is left of a page goes on on the next with its head again.
struct TicketItem {
    int page = 1;
    double x = 0, y = 0; // mm
    qsizetype ticket = 0;
    qsizetype stub = -1; // -1: the ticket's head
    bool continued = false;
};

// Usable height runs from 8 to 289 mm. Example: a ticket of 7 processes has (7 + 4) / 5 = 2 rows.
// Starting at 8 mm, its head ends at 23 mm and its rows at 69 and 115 mm. The 5 mm gap then starts
// the next ticket at 120 mm.
QList<TicketItem> ticketLayout(const QList<BundleTicket> &tickets)
{
    QList<TicketItem> items;
    int page = 1;
    double y = kMargin;
    for (qsizetype t = 0; t < tickets.size(); ++t) {
        const qsizetype rows = (tickets[t].stubs.size() + kStubsPerRow - 1) / kStubsPerRow;
        // A ticket moves to a new page only when its head and first row do not fit and the page
        // already holds something, so no page is left blank.
        if (y + kHeadH + kStubH > kPageH - kMargin && y > kMargin) {
            ++page;
            y = kMargin;
        }
        items.append({page, kMargin, y, t, -1, false});
        y += kHeadH;
        for (qsizetype r = 0; r < rows; ++r) {
            // A row that does not fit starts a new page, under a repeated head marked continued.
            if (y + kStubH > kPageH - kMargin) {
                ++page;
                y = kMargin;
                items.append({page, kMargin, y, t, -1, true});
                y += kHeadH;
            }
            for (qsizetype c = 0; c < kStubsPerRow && r * kStubsPerRow + c < tickets[t].stubs.size(); ++c)
                items.append({page, kMargin + double(c) * kStubW, y, t, r * kStubsPerRow + c, false});
            y += kStubH;
        }
        y += kGap;
    }
    return items;
}

} // namespace

// Uses the same layout the renderer draws, heads left out, so the places match the printed stubs.
QList<LabelPlace> ticketPlaces(const QList<BundleTicket> &tickets)
{
    QList<LabelPlace> places;
    for (const TicketItem &i : ticketLayout(tickets))
        if (i.stub >= 0)
            places.append({i.page, QRectF(i.x, i.y, kStubW, kStubH), tickets[i.ticket].stubs[i.stub].code});
    return places;
}

int renderTickets(QPagedPaintDevice *device, const QList<BundleTicket> &tickets)
{
    PrintFonts::install();
    QPainter painter;
    if (!painter.begin(device))
        throw AppError(QStringLiteral("无法打印菲票"));
    Page page(device, painter);
    // Items come in page order, so pages are turned only when an item's page number passes the
    // current one.
    for (const TicketItem &i : ticketLayout(tickets)) {
        while (page.pages() < i.page)
            page.next();
        const BundleTicket &t = tickets[i.ticket];
        if (i.stub < 0)
            drawHead(page, t, i.y, i.continued);
        else
            drawStub(page, t, t.stubs[i.stub], i.x, i.y);
    }
    painter.end();
    return page.pages();
}

namespace {

constexpr double kCardW = 85.6, kCardH = 54;
constexpr int kCardCols = 2, kCardRows = 5;

// An 85.6 × 54 mm card. The text column is 44.6 mm wide on the left, beside a 34 mm QR code 3 mm
// from the right edge, with the code's text under it. Team cards change the labels and show
// members where a worker's department goes.
void drawCard(Page &page, const WorkerCard &c, double x, double y)
{
    QPainter &p = page.painter();
    dashedBox(p, page.box(x, y, kCardW, kCardH));
    const double qr = 34;
    const double textW = kCardW - qr - 7;
    fitText(p, page.box(x + 4, y + 4, textW, 7), c.team ? QStringLiteral("班组卡") : QStringLiteral("员工卡"), kSans,
            11, 6, Qt::AlignLeft | Qt::AlignTop);
    fitText(p, page.box(x + 4, y + 12, textW, 16), c.wkname, kSans, 22, 6, Qt::AlignLeft | Qt::AlignVCenter, true);
    fitText(p, page.box(x + 4, y + 30, textW, 8),
            (c.team ? QStringLiteral("班组代码：%1") : QStringLiteral("工号：%1")).arg(c.wkcode), kSerif, 11, 5,
            Qt::AlignLeft | Qt::AlignVCenter);
    fitText(p, page.box(x + 4, y + 39, textW, 11),
            (c.team ? QStringLiteral("成员：%1") : QStringLiteral("部门：%1")).arg(c.bmname), kSerif, 11, 5,
            Qt::AlignLeft | Qt::AlignTop);
    const double qx = x + kCardW - qr - 3;
    drawQr(p, page.box(qx, y + 6, qr, qr), c.code);
    fitText(p, page.box(qx - 1, y + 6 + qr, qr + 2, 6), c.code, kSans, 8, 4.5,
            Qt::AlignCenter);
}

} // namespace

// Ten cards per page in two columns and five rows, centred on the paper: left = (210 − 171.2) / 2
// = 19.4 mm and top = (297 − 270) / 2 = 13.5 mm. Card 13 (counting from 0) goes on page 2 in slot
// 3, which is column 1, row 1, at 105 × 67.5 mm.
QList<LabelPlace> cardPlaces(const QList<WorkerCard> &cards)
{
    const double left = (kPageW - kCardCols * kCardW) / 2;
    const double top = (kPageH - kCardRows * kCardH) / 2;
    QList<LabelPlace> places;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const qsizetype onPage = i % (kCardCols * kCardRows);
        places.append({int(i / (kCardCols * kCardRows)) + 1,
                       QRectF(left + double(onPage % kCardCols) * kCardW, top + double(onPage / kCardCols) * kCardH,
                              kCardW, kCardH),
                       cards[i].code});
    }
    return places;
}

int renderCards(QPagedPaintDevice *device, const QList<WorkerCard> &cards)
{
    PrintFonts::install();
    QPainter painter;
    if (!painter.begin(device))
        throw AppError(QStringLiteral("无法打印员工卡"));
    Page page(device, painter);
    const QList<LabelPlace> places = cardPlaces(cards);
    // Cards are drawn at the boxes cardPlaces() gives, so the printed cards match the places
    // callers read.
    for (qsizetype i = 0; i < cards.size(); ++i) {
        while (page.pages() < places[i].page)
            page.next();
        drawCard(page, cards[i], places[i].box.x(), places[i].box.y());
    }
    painter.end();
    return page.pages();
}

namespace {

// Writes through QSaveFile, which replaces the target only on commit(); when render throws,
// commit() is never reached. The writer lives in an inner block, so it is destroyed before
// commit().
template <typename Render>
void writePdf(const QString &fileName, const QString &title, Render render)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("文件写入失败：%1（%2）").arg(shown, file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("工资管理系统"));
        // At 300 dpi, Page converts 1 mm to 300 / 25.4 ≈ 11.81 units.
        writer.setResolution(300);
        writer.setPageLayout(pageLayout());
        render(&writer);
    }
    if (!file.commit())
        throw AppError(QStringLiteral("文件写入失败：%1（%2）").arg(shown, file.errorString()));
}

} // namespace

void writeTicketsPdf(const QString &fileName, const QList<BundleTicket> &tickets, const QString &title)
{
    writePdf(fileName, title, [&](QPagedPaintDevice *d) { renderTickets(d, tickets); });
}

void writeCardsPdf(const QString &fileName, const QList<WorkerCard> &cards, const QString &title)
{
    writePdf(fileName, title, [&](QPagedPaintDevice *d) { renderCards(d, cards); });
}

} // namespace TicketSheets

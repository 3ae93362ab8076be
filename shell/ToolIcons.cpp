#include "shell/ToolIcons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace ToolIcons {

namespace {

// Every picture is drawn on a 24 x 24 grid and scaled to the size asked for.
constexpr qreal kGrid = 24.0;

const QColor kInk(0x2B, 0x2F, 0x36);

QPen ink(qreal width = 1.0)
{
    QPen pen(kInk, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

QLinearGradient vertical(const QRectF &r, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// A sheet of paper with a folded top-right corner.
void sheet(QPainter &p, const QRectF &r, const QColor &paper = QColor(0xFF, 0xFF, 0xFF))
{
    const qreal fold = 4;
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(ink());
    p.setBrush(vertical(r, paper, paper.darker(108)));
    p.drawPath(path);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(QColor(0xD8, 0xDE, 0xE8));
    p.drawPath(corner);
}

void ruledLines(QPainter &p, qreal left, qreal right, qreal top, int count, qreal step,
                const QColor &colour = QColor(0x6C, 0x8E, 0xBF))
{
    p.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + i * step), QPointF(right, top + i * step));
}

// A pencil lying from the tip towards the upper right.
void pencil(QPainter &p, const QPointF &tip, qreal length = 13, qreal angleDeg = -45)
{
    p.save();
    p.translate(tip);
    p.rotate(angleDeg);
    const qreal w = 3.6;
    // wooden tip
    QPainterPath wood;
    wood.moveTo(0, 0);
    wood.lineTo(3.5, -w / 2);
    wood.lineTo(3.5, w / 2);
    wood.closeSubpath();
    p.setPen(ink(0.8));
    p.setBrush(QColor(0xF3, 0xD9, 0xA8));
    p.drawPath(wood);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(0.6, 0), 0.6, 0.6);
    // body
    QRectF body(3.5, -w / 2, length - 6, w);
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0, QColor(0xFF, 0xE0, 0x6A));
    g.setColorAt(1, QColor(0xE8, 0x9E, 0x1A));
    p.setBrush(g);
    p.drawRect(body);
    // eraser
    p.setBrush(QColor(0xF0, 0x8C, 0x9A));
    p.drawRoundedRect(QRectF(length - 2.5, -w / 2, 2.5, w), 0.8, 0.8);
    p.restore();
}

// A round badge with a white sign in it.
void badge(QPainter &p, const QPointF &c, qreal radius, const QColor &colour)
{
    QRadialGradient g(c - QPointF(radius / 3, radius / 3), radius * 1.4);
    g.setColorAt(0, colour.lighter(150));
    g.setColorAt(1, colour);
    p.setPen(QPen(colour.darker(160), 0.9));
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
}

void plusSign(QPainter &p, const QPointF &c, qreal half)
{
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - half, c.y()), QPointF(c.x() + half, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - half), QPointF(c.x(), c.y() + half));
}

// The yuan sign made of strokes (no font needed).
void yuan(QPainter &p, const QPointF &c, qreal size, const QColor &colour, qreal width = 1.4)
{
    const qreal h = size / 2;
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath v;
    v.moveTo(c.x() - h * 0.75, c.y() - h);
    v.lineTo(c.x(), c.y() - h * 0.05);
    v.lineTo(c.x() + h * 0.75, c.y() - h);
    p.drawPath(v);
    p.drawLine(QPointF(c.x(), c.y() - h * 0.05), QPointF(c.x(), c.y() + h));
    p.drawLine(QPointF(c.x() - h * 0.6, c.y() + h * 0.15), QPointF(c.x() + h * 0.6, c.y() + h * 0.15));
    p.drawLine(QPointF(c.x() - h * 0.6, c.y() + h * 0.55), QPointF(c.x() + h * 0.6, c.y() + h * 0.55));
}

void person(QPainter &p, const QPointF &head, qreal scale, const QColor &shirt)
{
    const qreal r = 3.0 * scale;
    QPainterPath body;
    const qreal top = head.y() + r + 0.6 * scale;
    const qreal w = 6.2 * scale;
    body.moveTo(head.x() - w, top + 8 * scale);
    body.cubicTo(head.x() - w, top + 1.5 * scale, head.x() - w * 0.6, top, head.x(), top);
    body.cubicTo(head.x() + w * 0.6, top, head.x() + w, top + 1.5 * scale, head.x() + w, top + 8 * scale);
    body.closeSubpath();
    p.setPen(ink(0.9));
    p.setBrush(vertical(body.boundingRect(), shirt.lighter(130), shirt));
    p.drawPath(body);
    QRadialGradient g(head - QPointF(r / 3, r / 3), r * 1.5);
    g.setColorAt(0, QColor(0xFF, 0xE8, 0xCF));
    g.setColorAt(1, QColor(0xE9, 0xB4, 0x83));
    p.setBrush(g);
    p.drawEllipse(head, r, r);
}

void gear(QPainter &p, const QPointF &c, qreal outer, int teeth, const QColor &colour)
{
    QPainterPath path;
    const qreal inner = outer * 0.74;
    const int steps = teeth * 4;
    for (int i = 0; i <= steps; ++i) {
        const qreal a = 2 * M_PI * i / steps;
        const qreal r = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const QPointF pt(c.x() + r * qCos(a), c.y() + r * qSin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    path.addEllipse(c, outer * 0.3, outer * 0.3);
    path.setFillRule(Qt::OddEvenFill);
    QRadialGradient g(c - QPointF(outer / 3, outer / 3), outer * 1.6);
    g.setColorAt(0, colour.lighter(160));
    g.setColorAt(1, colour);
    p.setPen(ink(0.8));
    p.setBrush(g);
    p.drawPath(path);
}

void arrow(QPainter &p, const QPointF &from, const QPointF &to, const QColor &colour, qreal width = 2.4)
{
    p.setPen(QPen(colour.darker(140), width + 1.2, Qt::SolidLine, Qt::RoundCap));
    const QLineF line(from, to);
    QLineF head1 = QLineF(to, from);
    head1.setLength(4.2);
    QLineF head2 = head1;
    head1.setAngle(head1.angle() + 40);
    head2.setAngle(head2.angle() - 40);
    p.drawLine(line);
    p.drawLine(head1);
    p.drawLine(head2);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(line);
    p.drawLine(head1);
    p.drawLine(head2);
}

void magnifier(QPainter &p, const QPointF &c, qreal r)
{
    p.setPen(QPen(QColor(0x5A, 0x3A, 0x1E), 3.2, Qt::SolidLine, Qt::RoundCap));
    const QPointF handle = c + QPointF(r * 0.72, r * 0.72);
    p.drawLine(handle, handle + QPointF(r * 0.95, r * 0.95));
    QRadialGradient g(c - QPointF(r / 3, r / 3), r * 1.3);
    g.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    g.setColorAt(1, QColor(0xA9, 0xD4, 0xF5));
    p.setPen(QPen(QColor(0x55, 0x60, 0x70), 1.8));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
}

void drawKind(QPainter &p, Kind kind)
{
    switch (kind) {
    case Kind::PieceEntry: {
        sheet(p, QRectF(3.5, 2.5, 13, 18.5));
        ruledLines(p, 6, 14, 7.5, 4, 3);
        p.setPen(ink(0.8));
        p.setBrush(QColor(0x3A, 0x9A, 0x4A));
        p.drawRect(QRectF(6, 4.2, 2.2, 2.2));
        pencil(p, QPointF(11.5, 20.5), 14, -50);
        break;
    }
    case Kind::WageEntry: {
        const QPointF c(9.5, 11.5);
        QRadialGradient g(c - QPointF(2.5, 2.5), 10);
        g.setColorAt(0, QColor(0xFF, 0xF2, 0xA6));
        g.setColorAt(1, QColor(0xE0, 0xA1, 0x18));
        p.setPen(QPen(QColor(0x8A, 0x5A, 0x00), 1.0));
        p.setBrush(g);
        p.drawEllipse(c, 7.8, 7.8);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0xB5, 0x7C, 0x0A), 0.8));
        p.drawEllipse(c, 6.0, 6.0);
        yuan(p, c, 7.5, QColor(0x8A, 0x4B, 0x00));
        pencil(p, QPointF(13.5, 21.5), 12.5, -55);
        break;
    }
    case Kind::PaySlip: {
        QRectF slip(2, 5.5, 20, 13);
        p.setPen(ink());
        p.setBrush(vertical(slip, QColor(0xFF, 0xFE, 0xF0), QColor(0xF2, 0xEA, 0xC8)));
        p.drawRect(slip);
        p.setPen(QPen(QColor(0x9A, 0x8A, 0x60), 0.9, Qt::DashLine));
        p.drawLine(QPointF(7, 6), QPointF(7, 18));
        ruledLines(p, 9, 20, 9, 3, 3.2, QColor(0x7A, 0x8C, 0xA8));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD0, 0x3A, 0x2E));
        p.drawEllipse(QPointF(4.5, 12), 1.6, 1.6);
        break;
    }
    case Kind::PaySheet: {
        QRectF r(3, 3, 18, 18);
        p.setPen(ink());
        p.setBrush(Qt::white);
        p.drawRect(r);
        p.setPen(Qt::NoPen);
        p.setBrush(vertical(QRectF(3, 3, 18, 4), QColor(0x7F, 0xAA, 0xE0), QColor(0x3D, 0x6F, 0xB6)));
        p.drawRect(QRectF(3.5, 3.5, 17, 3.5));
        p.setPen(QPen(QColor(0x8E, 0xA4, 0xC0), 0.8));
        for (qreal y = 10.5; y < 21; y += 3.5)
            p.drawLine(QPointF(3.5, y), QPointF(20.5, y));
        for (qreal x = 9; x < 20; x += 6)
            p.drawLine(QPointF(x, 7), QPointF(x, 20.5));
        p.setPen(ink());
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        break;
    }
    case Kind::Summary: {
        p.setPen(ink(1.2));
        p.drawLine(QPointF(3, 3), QPointF(3, 21));
        p.drawLine(QPointF(3, 21), QPointF(21.5, 21));
        const struct {
            qreal x, h;
            QColor c;
        } bars[] = {{5.5, 8, QColor(0x3D, 0x7E, 0xD0)},
                    {10.5, 13, QColor(0x3A, 0xA6, 0x4E)},
                    {15.5, 17, QColor(0xE5, 0x8A, 0x1F)}};
        for (const auto &b : bars) {
            QRectF bar(b.x, 21 - b.h, 4, b.h);
            QLinearGradient g(bar.topLeft(), bar.topRight());
            g.setColorAt(0, b.c.lighter(140));
            g.setColorAt(1, b.c);
            p.setPen(ink(0.8));
            p.setBrush(g);
            p.drawRect(bar);
        }
        break;
    }
    case Kind::Spec: {
        const QColor side(0xC8, 0x8E, 0x4A);
        QPainterPath top, left, right;
        top.moveTo(12, 3);
        top.lineTo(21, 7.5);
        top.lineTo(12, 12);
        top.lineTo(3, 7.5);
        top.closeSubpath();
        left.moveTo(3, 7.5);
        left.lineTo(12, 12);
        left.lineTo(12, 21.5);
        left.lineTo(3, 17);
        left.closeSubpath();
        right.moveTo(12, 12);
        right.lineTo(21, 7.5);
        right.lineTo(21, 17);
        right.lineTo(12, 21.5);
        right.closeSubpath();
        p.setPen(ink(0.9));
        p.setBrush(side.lighter(135));
        p.drawPath(top);
        p.setBrush(side);
        p.drawPath(left);
        p.setBrush(side.darker(125));
        p.drawPath(right);
        // tape
        p.setPen(QPen(QColor(0xF4, 0xE3, 0xB5), 1.6));
        p.drawLine(QPointF(7.5, 5.25), QPointF(16.5, 9.75));
        break;
    }
    case Kind::Process: {
        gear(p, QPointF(9, 10), 7, 8, QColor(0x4F, 0x6E, 0x98));
        gear(p, QPointF(17, 17), 5, 6, QColor(0x8A, 0x95, 0xA5));
        break;
    }
    case Kind::Workers: {
        person(p, QPointF(15.5, 6), 0.95, QColor(0x3A, 0x8C, 0x4F));
        person(p, QPointF(8.5, 8.5), 1.0, QColor(0x2F, 0x63, 0xB0));
        break;
    }
    case Kind::Login: {
        p.setPen(ink(0.9));
        QRadialGradient g(QPointF(6.5, 8), 7);
        g.setColorAt(0, QColor(0xFF, 0xEF, 0x9A));
        g.setColorAt(1, QColor(0xD9, 0x9A, 0x12));
        p.setBrush(g);
        QPainterPath key;
        key.addEllipse(QPointF(7.5, 9.5), 5.5, 5.5);
        key.addRect(QRectF(11.5, 8, 10, 3.2));
        key.addRect(QRectF(17.5, 11, 2.2, 3.8));
        key.addRect(QRectF(14.5, 11, 2, 2.6));
        key.setFillRule(Qt::WindingFill);
        p.drawPath(key.simplified());
        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
        p.drawEllipse(QPointF(6.5, 9.5), 1.8, 1.8);
        arrow(p, QPointF(6, 20.5), QPointF(14, 20.5), QColor(0x2F, 0x8F, 0x3A), 1.8);
        break;
    }
    case Kind::Exit: {
        // door frame and open door
        p.setPen(ink());
        p.setBrush(QColor(0x4A, 0x4F, 0x58));
        p.drawRect(QRectF(4, 2.5, 11, 19));
        QPainterPath door;
        door.moveTo(4, 2.5);
        door.lineTo(10.5, 4.5);
        door.lineTo(10.5, 23);
        door.lineTo(4, 21.5);
        door.closeSubpath();
        p.setBrush(vertical(door.boundingRect(), QColor(0xD8, 0x9A, 0x5A), QColor(0x9C, 0x5E, 0x26)));
        p.drawPath(door);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xE0, 0x70));
        p.drawEllipse(QPointF(9, 13), 0.9, 0.9);
        arrow(p, QPointF(12.5, 12), QPointF(22, 12), QColor(0xD2, 0x3A, 0x2C), 2.2);
        break;
    }
    case Kind::Add: {
        sheet(p, QRectF(3, 2.5, 14, 18.5));
        ruledLines(p, 5.5, 14.5, 7, 3, 3);
        badge(p, QPointF(16.5, 16.5), 5.5, QColor(0x2E, 0x9A, 0x3E));
        plusSign(p, QPointF(16.5, 16.5), 3);
        break;
    }
    case Kind::Modify: {
        sheet(p, QRectF(3, 2.5, 14, 18.5));
        ruledLines(p, 5.5, 14.5, 7, 4, 3);
        pencil(p, QPointF(11, 21), 14, -50);
        break;
    }
    case Kind::Delete: {
        const QPointF a(5, 5), b(19, 19), c(19, 5), d(5, 19);
        for (const auto &pen : {QPen(QColor(0x80, 0x14, 0x10), 5.6, Qt::SolidLine, Qt::RoundCap),
                                QPen(QColor(0xE2, 0x3B, 0x2E), 3.6, Qt::SolidLine, Qt::RoundCap)}) {
            p.setPen(pen);
            p.drawLine(a, b);
            p.drawLine(c, d);
        }
        break;
    }
    case Kind::Save: {
        QRectF r(3, 3, 18, 18);
        p.setPen(ink());
        p.setBrush(vertical(r, QColor(0x4F, 0x84, 0xD0), QColor(0x23, 0x4F, 0x96)));
        p.drawRoundedRect(r, 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 3, 12, 7));
        p.setBrush(QColor(0xB8, 0xC4, 0xD4));
        p.drawRect(QRectF(7, 14, 10, 7));
        p.setBrush(QColor(0x23, 0x4F, 0x96));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(14, 4, 2.5, 5));
        break;
    }
    case Kind::Cancel: {
        QPainterPath curve;
        curve.moveTo(19.5, 19);
        curve.cubicTo(21, 11, 15, 6.5, 8, 8.5);
        for (const auto &pen : {QPen(QColor(0x9A, 0x4E, 0x06), 4.6, Qt::SolidLine, Qt::RoundCap),
                                QPen(QColor(0xF0, 0x9A, 0x2A), 2.8, Qt::SolidLine, Qt::RoundCap)}) {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(curve);
        }
        QPainterPath head;
        head.moveTo(3, 9.5);
        head.lineTo(10, 3.5);
        head.lineTo(10.5, 14);
        head.closeSubpath();
        p.setPen(QPen(QColor(0x9A, 0x4E, 0x06), 0.9));
        p.setBrush(QColor(0xF0, 0x9A, 0x2A));
        p.drawPath(head);
        break;
    }
    case Kind::Print: {
        p.setPen(ink());
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 2.5, 11, 8));
        p.setBrush(vertical(QRectF(2.5, 9, 19, 9), QColor(0xDD, 0xE2, 0xEA), QColor(0x8A, 0x94, 0xA4)));
        p.drawRoundedRect(QRectF(2.5, 9, 19, 9), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 15, 11, 6.5));
        ruledLines(p, 8, 16, 17.3, 2, 2.2, QColor(0x60, 0x70, 0x88));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3A, 0xC0, 0x4E));
        p.drawEllipse(QPointF(18.5, 12), 1, 1);
        break;
    }
    case Kind::Locate: {
        magnifier(p, QPointF(9.5, 9.5), 6.3);
        break;
    }
    case Kind::Export: {
        QRectF r(2.5, 2.5, 14, 19);
        p.setPen(ink());
        p.setBrush(Qt::white);
        p.drawRect(r);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0x8B, 0x46));
        p.drawRect(QRectF(3, 3, 13, 4));
        p.setPen(QPen(QColor(0x7F, 0xB0, 0x8C), 0.8));
        for (qreal y = 10; y < 21; y += 3)
            p.drawLine(QPointF(3, y), QPointF(16, y));
        p.drawLine(QPointF(8, 7), QPointF(8, 21));
        arrow(p, QPointF(11, 15), QPointF(21.5, 15), QColor(0x2F, 0x6F, 0xC8), 2.0);
        break;
    }
    case Kind::Settings: {
        QRectF r(3, 3, 18, 18);
        p.setPen(ink());
        p.setBrush(Qt::white);
        p.drawRect(r);
        for (int i = 0; i < 3; ++i) {
            const qreal y = 5.5 + i * 5;
            p.setPen(ink(0.8));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(5, y, 3.6, 3.6));
            if (i != 1) {
                p.setPen(QPen(QColor(0x1E, 0x8A, 0x30), 1.4, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(5.7, y + 1.8), QPointF(6.7, y + 2.9));
                p.drawLine(QPointF(6.7, y + 2.9), QPointF(8.4, y + 0.6));
            }
            p.setPen(QPen(QColor(0x6C, 0x8E, 0xBF), 1.2));
            p.drawLine(QPointF(10.5, y + 1.8), QPointF(18.5, y + 1.8));
        }
        break;
    }
    case Kind::Query: {
        sheet(p, QRectF(2.5, 2.5, 13, 17));
        ruledLines(p, 5, 13, 7, 4, 2.8);
        magnifier(p, QPointF(14, 13), 4.8);
        break;
    }
    case Kind::Calculate: {
        QRectF r(4.5, 2, 15, 20);
        p.setPen(ink());
        p.setBrush(vertical(r, QColor(0x6D, 0x78, 0x88), QColor(0x3C, 0x44, 0x50)));
        p.drawRoundedRect(r, 2, 2);
        p.setBrush(QColor(0xC9, 0xE8, 0xB8));
        p.drawRect(QRectF(6.5, 4, 11, 4.5));
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                p.setPen(Qt::NoPen);
                p.setBrush(col == 2 && row == 2 ? QColor(0xF0, 0x8A, 0x24) : QColor(0xEE, 0xF0, 0xF4));
                p.drawRoundedRect(QRectF(6.5 + col * 3.8, 10.5 + row * 3.7, 3, 2.8), 0.6, 0.6);
            }
        break;
    }
    case Kind::Load: {
        p.setPen(ink(0.9));
        p.setBrush(QColor(0xD9, 0xA5, 0x2E));
        QPainterPath back;
        back.moveTo(2.5, 20);
        back.lineTo(2.5, 5);
        back.lineTo(8.5, 5);
        back.lineTo(10, 7);
        back.lineTo(18.5, 7);
        back.lineTo(18.5, 20);
        back.closeSubpath();
        p.drawPath(back);
        QPainterPath front;
        front.moveTo(2.5, 20);
        front.lineTo(6, 11);
        front.lineTo(22, 11);
        front.lineTo(18.5, 20);
        front.closeSubpath();
        p.setBrush(vertical(front.boundingRect(), QColor(0xFF, 0xE0, 0x7A), QColor(0xF0, 0xB8, 0x38)));
        p.drawPath(front);
        arrow(p, QPointF(14, 10), QPointF(14, 1.5), QColor(0x2F, 0x8F, 0x3A), 1.8);
        break;
    }
    case Kind::Refresh: {
        const QColor green(0x2E, 0x9A, 0x3E);
        for (int half = 0; half < 2; ++half) {
            p.save();
            p.translate(12, 12);
            p.rotate(half * 180);
            QPainterPath arc;
            arc.arcMoveTo(QRectF(-8, -8, 16, 16), 200);
            arc.arcTo(QRectF(-8, -8, 16, 16), 200, -150);
            for (const auto &pen : {QPen(green.darker(150), 4.2, Qt::SolidLine, Qt::FlatCap),
                                    QPen(green, 2.6, Qt::SolidLine, Qt::FlatCap)}) {
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawPath(arc);
            }
            const QPointF end = arc.currentPosition();
            QPainterPath head;
            head.moveTo(end + QPointF(-3.6, -1.6));
            head.lineTo(end + QPointF(3.2, -2.8));
            head.lineTo(end + QPointF(1.0, 3.6));
            head.closeSubpath();
            p.setPen(QPen(green.darker(150), 0.8));
            p.setBrush(green);
            p.drawPath(head);
            p.restore();
        }
        break;
    }
    case Kind::Copy: {
        sheet(p, QRectF(2.5, 2.5, 12, 15), QColor(0xE8, 0xEE, 0xF8));
        sheet(p, QRectF(9, 7, 12, 15));
        ruledLines(p, 11, 18.5, 12, 3, 3);
        break;
    }
    case Kind::Select: {
        QRectF r(3, 3, 18, 18);
        p.setPen(ink());
        p.setBrush(Qt::white);
        p.drawRect(r);
        for (int i = 0; i < 3; ++i) {
            const qreal y = 5.5 + i * 5;
            p.setPen(ink(0.8));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(5, y, 3.6, 3.6));
            p.setPen(QPen(QColor(0x1E, 0x8A, 0x30), 1.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(5.7, y + 1.8), QPointF(6.7, y + 2.9));
            p.drawLine(QPointF(6.7, y + 2.9), QPointF(8.4, y + 0.6));
            p.setPen(QPen(QColor(0x6C, 0x8E, 0xBF), 1.2));
            p.drawLine(QPointF(10.5, y + 1.8), QPointF(18.5, y + 1.8));
        }
        break;
    }
    }
}

QImage render(Kind kind, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kGrid, size / kGrid);
    drawKind(p, kind);
    return image;
}

// The disabled picture: the normal one in washed-out grey, with a light embossed edge as
// Windows draws disabled tool buttons.
QImage greyed(const QImage &normal)
{
    QImage grey = normal.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb px = line[x];
            const int a = qAlpha(px);
            const int g = 128 + qGray(px) / 3;
            line[x] = qRgba(g, g, g, a * 3 / 4);
        }
    }
    return grey;
}

} // namespace

QIcon icon(Kind kind)
{
    QIcon result;
    for (int size : {16, 24, 26, 32, 48}) {
        const QImage normal = render(kind, size);
        result.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
        result.addPixmap(QPixmap::fromImage(greyed(normal)), QIcon::Disabled);
    }
    return result;
}

} // namespace ToolIcons

/*
 * Paints a strip under the grid's cells with one framed box per shown column, placed at that
 * column's viewport position and width, holding the model's footer text in a font that fits the
 * box. The grid makes room for the strip by keeping its viewport's bottom margin equal to
 * footerHeight after every geometry update, then sets the footer widget just below the viewport. A
 * model without a footer gives a height of 0, which hides the widget and leaves no margin.
 */
#include "shell/DataGridFooter.h"

#include "shell/DataGrid.h"
#include "store/GridModel.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <algorithm>

DataGridFooter::DataGridFooter(DataGrid *grid)
    : QWidget(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("gridFooter"));
    setAutoFillBackground(true);
}

void DataGridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    const GridModel *model = m_grid->gridModel();
    QFont bold = font();
    bold.setBold(true);
    for (int c = 0; c < model->columnCount(); ++c) {
        if (m_grid->isColumnHidden(c))
            continue;
        // Hidden columns are skipped, and columnViewportPosition follows horizontal scrolling and
        // moved columns, so each box lines up with its cells.
        const QRect cell(m_grid->columnViewportPosition(c), 0, m_grid->columnWidth(c), height());
        p.setPen(pal.color(QPalette::Mid));
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        const GridColumn &col = model->column(c);
        Qt::Alignment align = col.footerAlignment;
        // A column with no alignment of its own puts sums on the right and any other footer on the
        // left.
        if (!align)
            align = col.footer == GridColumn::Footer::Sum ? Qt::AlignRight : Qt::AlignLeft;
        p.setPen(pal.color(QPalette::ButtonText));
        const QRect room = cell.adjusted(4, 0, -4, 0);
        const QString text = model->footerText(c);
        p.setFont(fitting(bold, text, room.width()));
        p.drawText(room, int((align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), text);
    }
}

QFont DataGridFooter::fitting(const QFont &bold, const QString &text, int width)
{
    if (text.isEmpty() || QFontMetrics(bold).horizontalAdvance(text) <= width)
        return bold;
    QFont plain = bold;
    plain.setBold(false);
    const int advance = QFontMetrics(plain).horizontalAdvance(text);
    if (advance <= width)
        return plain;
    constexpr int kSmallestPixels = 9;
    // pixelSize() is -1 for a font set in points, so the pixel size actually used is read from
    // QFontInfo.
    const int pixels = plain.pixelSize() > 0 ? plain.pixelSize() : QFontInfo(plain).pixelSize();
    // The size is scaled by width over advance, with a floor of 9: for 12 px, an advance of 150
    // and a width of 100 it is 12*100/150 = 8, raised to 9. max(1, advance) keeps the division off
    // zero.
    plain.setPixelSize(std::max(kSmallestPixels, pixels * width / std::max(1, advance)));
    return plain;
}

// --- the grid's own members for its footer

QString DataGrid::footerText(int index) const
{
    return m_model->footerText(index);
}

bool DataGrid::hasFooter() const
{
    return m_model->hasFooter();
}

int DataGrid::footerHeight() const
{
    // The footer is one row high (the default row height) plus 2 pixels.
    return m_model->hasFooter() ? verticalHeader()->defaultSectionSize() + 2 : 0;
}

void DataGrid::layoutFooter()
{
    if (!m_footer)
        return;
    const int h = footerHeight();
    m_footer->setVisible(h > 0);
    if (h == 0)
        return;
    const QRect vg = viewport()->geometry();
    // QRect::bottom() is top + height - 1, so bottom() + 1 is the first pixel row under the
    // viewport.
    m_footer->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), h);
}

// The footer sits between the cells and the horizontal scroll bar: the viewport gives up the
// room at its bottom. The table view sets the margins itself on every layout, so the bottom
// margin is put back each time, also in the nested layouts the margin change causes.
void DataGrid::updateGeometries()
{
    auto keepFooterRoom = [this] {
        const QMargins m = viewportMargins();
        const int h = footerHeight();
        if (m.bottom() != h)
            setViewportMargins(m.left(), m.top(), m.right(), h);
    };
    // A nested call only puts the margin back; the outer call places the footer once the table
    // view's layout is done.
    if (m_inGeometry) {
        keepFooterRoom();
        return;
    }
    m_inGeometry = true;
    QTableView::updateGeometries();
    keepFooterRoom();
    m_inGeometry = false;
    layoutFooter();
}

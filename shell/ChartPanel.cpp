/*
 * Shows one ChartTable in three interchangeable forms in a stacked widget: the drawn chart, a
 * label for an empty table, and a DataGrid fed from a RecordSet that this panel owns. setTable
 * rebuilds the heading, chart and grid together and keeps whichever of chart or grid was on show.
 * Hover and click signals from each bar set are wired to the panel and carry the table's series
 * and category numbers. Enter and double clicks on grid rows are reported as row numbers, so the
 * window treats both forms alike.
 */
#include "shell/ChartPanel.h"

#include "shell/ChartDrawing.h"
#include "shell/DataGrid.h"
#include "store/DisplayFormat.h"
#include "store/RecordSet.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChartView>

namespace {

const QString kHint = QStringLiteral("指向一条查看数值，单击打开它的计件数据");
const QString kRowHint = QStringLiteral("选中一行，按回车或双击打开它的计件数据");

// The heading labels wrap rather than cut, and their text can be selected with the mouse for
// copying.
QLabel *wrappedLabel(const char *name, int pixels, bool bold)
{
    auto *l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignHCenter);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = l->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

} // namespace

// The stack starts on the chart view, its first page, until the closing clear() moves it to the
// empty label.
ChartPanel::ChartPanel(QWidget *parent) : QWidget(parent)
{
    m_title = wrappedLabel("lblChartTitle", 18, true);
    m_subtitle = wrappedLabel("lblChartSubtitle", 13, false);

    m_view = new QChartView;
    m_view->setObjectName(QStringLiteral("chartView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    // Mouse tracking lets the bar sets report hovering without a button held down.
    m_view->setMouseTracking(true);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("lblEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    QFont f = m_empty->font();
    f.setPixelSize(20);
    m_empty->setFont(f);
    m_empty->setStyleSheet(QStringLiteral("QLabel { color: #606060; background: white; }"));

    m_rows = new RecordSet(this);
    m_grid = new DataGrid;
    m_grid->setObjectName(QStringLiteral("gridNumbers"));
    m_grid->setRecordSet(m_rows);
    // The filter watches the grid's key presses so that Enter can open a row (see eventFilter).
    m_grid->installEventFilter(this);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit rowActivated(index.row());
    });

    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("stkChart"));
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_grid);

    m_value = new QLabel;
    m_value->setObjectName(QStringLiteral("lblValue"));
    m_value->setContentsMargins(8, 2, 8, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 6, 4, 2);
    layout->setSpacing(2);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    layout->addWidget(m_stack, 1);
    layout->addWidget(m_value);
    clear();
}

ChartPanel::~ChartPanel()
{
    // The view owns its chart; the chart's sets must not call back into a half-destroyed panel.
    if (QChart *chart = m_view->chart())
        for (QAbstractSeries *s : chart->series())
            s->disconnect(this);
}

// Leaves the panel with nothing loaded. A grid on show stays on show, now with no rows; otherwise
// the blank empty label is shown.
void ChartPanel::clear()
{
    m_loaded = false;
    m_table = ChartTable();
    m_title->clear();
    m_subtitle->clear();
    m_rows->close();
    m_value->clear();
    m_empty->setText(QString());
    if (!showsNumbers())
        m_stack->setCurrentWidget(m_empty);
}

// Subtitle and notes become one text, one per line, with blank entries dropped: subtitle "" and
// notes "a", "b" give "a\nb".
void ChartPanel::showHeading()
{
    m_title->setText(m_table.title);
    QStringList lines{m_table.subtitle};
    lines << m_table.notes;
    lines.removeAll(QString());
    m_subtitle->setText(lines.join(QLatin1Char('\n')));
}

void ChartPanel::setTable(const ChartTable &table)
{
    // The current choice of chart or grid is read before anything changes, so that the final
    // showNumbers call restores it.
    const bool numbers = showsNumbers();
    m_table = table;
    m_loaded = true;
    showHeading();

    // The new chart first, then the old one goes (the view gives up, not deletes, its chart).
    QChart *old = m_view->chart();
    QChart *chart = table.isEmpty() ? new QChart : ChartDrawing::build(table);
    for (QAbstractSeries *s : chart->series()) {
        auto *bars = qobject_cast<QAbstractBarSeries *>(s);
        if (!bars)
            continue;
        for (QBarSet *set : bars->barSets()) {
            // Only bar sets with a non-negative "series" property are wired, and that number is
            // what the signals carry.
            const int series = set->property("series").toInt();
            if (series < 0)
                continue;
            connect(set, &QBarSet::hovered, this, [this, series](bool on, int index) {
                // The bar's index within its set is turned into a table category by
                // ChartDrawing::categoryOf before it is used.
                hovered(series, ChartDrawing::categoryOf(m_table, index), on);
            });
            connect(set, &QBarSet::clicked, this, [this, series](int index) {
                emit barActivated(series, ChartDrawing::categoryOf(m_table, index));
            });
        }
    }
    m_view->setChart(chart);
    if (old) {
        // Old sets are cut off from the panel before deletion, so no hover or click reaches it
        // from a dying chart.
        for (QAbstractSeries *s : old->series())
            s->disconnect(this);
        delete old;
    }
    m_empty->setText(table.emptyText);
    m_value->setText(table.isEmpty() ? QString() : kHint);

    // The grid of numbers: one field per column, of the kind its format shows.
    m_rows->close();
    m_rows->clearFields();
    QList<GridColumn> columns;
    for (const GridColumn &c : table.columns) {
        // A column's format picks its field type: the date format gives Date, an empty format
        // gives Text, and any other format, such as "0.00", gives Float.
        const FieldType type = c.format == DisplayFormats::Date ? FieldType::Date
                               : c.format.isEmpty()              ? FieldType::Text
                                                                 : FieldType::Float;
        m_rows->addField(c.field, type);
        columns << c;
    }
    m_rows->open();
    m_rows->disableControls();
    for (const QVariantList &row : table.rows) {
        m_rows->append();
        // Values past the last column are dropped, and a short row leaves its remaining fields
        // unset.
        for (int i = 0; i < row.size() && i < columns.size(); ++i)
            m_rows->setValue(i, row[i]);
        m_rows->post();
    }
    m_rows->enableControls();
    // The record set's current row goes back to the first row after the rows have been posted.
    m_rows->first();
    m_grid->setColumns(columns);
    showNumbers(numbers);
}

void ChartPanel::showNumbers(bool numbers)
{
    if (numbers)
        m_stack->setCurrentWidget(m_grid);
    else
        m_stack->setCurrentWidget(m_table.isEmpty() ? static_cast<QWidget *>(m_empty) : m_view);
    // The hint line is left alone until a table with categories is loaded.
    if (m_loaded && !m_table.isEmpty())
        m_value->setText(numbers ? kRowHint : kHint);
}

bool ChartPanel::showsNumbers() const
{
    return m_stack->currentWidget() == m_grid;
}

QString ChartPanel::valueText() const
{
    return m_value->text();
}

QPoint ChartPanel::barPosition(int series, int category) const
{
    // A null QPoint means there is no bar to aim at.
    if (!m_view->chart() || m_table.isEmpty())
        return QPoint();
    return m_view->mapFromScene(ChartDrawing::barCentre(m_table, m_view->chart(), series, category));
}

void ChartPanel::hovered(int series, int category, bool on)
{
    // Leaving a bar brings back the hint that suits the form on show.
    if (!on) {
        m_value->setText(showsNumbers() ? kRowHint : kHint);
        QToolTip::hideText();
        return;
    }
    const QString text = m_table.barText(series, category);
    m_value->setText(text);
    QToolTip::showText(QCursor::pos(), text, m_view);
}

bool ChartPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on a row of numbers opens it, as a click on its bar does.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Return and Enter count only when pressed alone; the keypad modifier is allowed. The key
        // is consumed, so the grid does not move its cursor as well.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & ~Qt::KeypadModifier) && m_rows->currentRow() >= 0) {
            emit rowActivated(m_rows->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

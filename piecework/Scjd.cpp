/*
 * Builds a read-only progress dialog for one order from an OrderProgress value that is already
 * computed, and queries nothing itself. The dialog shows a header line, then a grid with processes
 * down and bundles across whose filled cells name the worker, then a per-process summary, then a
 * line listing the unfinished bundles. All of this is done in the constructor, and unfinishedText
 * only returns the label's text. The grid is indexed by position, as p.cells[pi][bi] and
 * o.bundles[bi], so progress rows must follow p.processes and columns must follow o.bundles in the
 * same order. p.unfinished holds bundle indexes, not bundle numbers.
 */
#include "piecework/Scjd.h"

#include "shell/DialogParts.h"
#include "store/DisplayFormat.h"
#include "store/MyFun.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Counts use the application's quantity format, so fractional piece counts read the same as in
// other screens.
QString countText(double n)
{
    return FormatFloat(n, DisplayFormats::Quantity);
}

// The flags leave out Qt::ItemIsEditable, so each cell built here can be selected but never typed
// into, even if the table's edit triggers were changed.
QTableWidgetItem *item(const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *i = new QTableWidgetItem(text);
    i->setTextAlignment(align);
    i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return i;
}

} // namespace

TfrmScjd::TfrmScjd(const OrderProgress &p, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmScjd"));
    setWindowTitle(QStringLiteral("生产进度"));
    const OrderRow &o = p.order;
    auto *title = DialogParts::titleLabel(QStringLiteral("生产进度"));
    title->setAlignment(Qt::AlignCenter);
    // gzcode and gzname are joined by BracketText; the bundle count is the number of bundle rows,
    // and the piece count comes from o.quantity() rather than from the cells.
    auto *head = new QLabel(QStringLiteral("生产单号：%1    产品规格：%2    日期：%3    共%4扎，%5件")
                                .arg(o.orderno, BracketText(o.gzcode, p.gzname), o.dt.toString(DisplayFormats::Date))
                                .arg(o.bundles.size())
                                .arg(countText(o.quantity())));
    head->setObjectName(QStringLiteral("lblOrder"));
    head->setWordWrap(true);

    // Processes down, bundles across: a done cell names the worker, an open one is empty.
    tblCells = new QTableWidget(p.processes.size(), o.bundles.size());
    tblCells->setObjectName(QStringLiteral("tblCells"));
    tblCells->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList rows, columns;
    for (const ProcessProgress &pp : p.processes)
        rows << pp.gxcode + QLatin1Char(' ') + pp.gxname;
    for (const BundleRow &b : o.bundles)
        columns << QStringLiteral("第%1扎").arg(b.bundleno);
    tblCells->setVerticalHeaderLabels(rows);
    tblCells->setHorizontalHeaderLabels(columns);
    for (int pi = 0; pi < p.processes.size(); ++pi)
        for (int bi = 0; bi < o.bundles.size(); ++bi) {
            // p.cells must have one row per process and one entry per bundle in each row; an open
            // cell gets no item at all, which is what leaves it blank.
            const ProgressCell &c = p.cells[pi][bi];
            if (!c.done)
                continue;
            // Shows the worker's name, or the code when the name is empty; the tooltip keeps both
            // together with the time to the minute.
            QTableWidgetItem *i = item(c.wkname.isEmpty() ? c.wkcode : c.wkname, Qt::AlignCenter);
            i->setToolTip(QStringLiteral("%1 %2\n%3").arg(c.wkcode, c.wkname, c.dt.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
            i->setBackground(QColor(0xdf, 0xf0, 0xd8));
            tblCells->setItem(pi, bi, i);
        }
    tblCells->resizeColumnsToContents();

    tblProcesses = new QTableWidget(p.processes.size(), 7);
    tblProcesses->setObjectName(QStringLiteral("tblProcesses"));
    tblProcesses->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblProcesses->verticalHeader()->hide();
    tblProcesses->setHorizontalHeaderLabels({QStringLiteral("工序代码"), QStringLiteral("工序名称"),
                                             QStringLiteral("计价单位"), QStringLiteral("已完成"),
                                             QStringLiteral("其中未按扎登记"), QStringLiteral("未完成"),
                                             QStringLiteral("已完成扎数")});
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int pi = 0; pi < p.processes.size(); ++pi) {
        const ProcessProgress &pp = p.processes[pi];
        tblProcesses->setItem(pi, 0, item(pp.gxcode));
        tblProcesses->setItem(pi, 1, item(pp.gxname));
        tblProcesses->setItem(pi, 2, item(pp.unit));
        tblProcesses->setItem(pi, 3, item(countText(pp.done), right));
        tblProcesses->setItem(pi, 4, item(countText(pp.typed), right));
        tblProcesses->setItem(pi, 5, item(countText(pp.left), right));
        // Shown as done over total: 3 finished bundles of 8 reads "3/8".
        tblProcesses->setItem(pi, 6, item(QStringLiteral("%1/%2").arg(pp.bundlesDone).arg(o.bundles.size()), right));
    }
    tblProcesses->resizeColumnsToContents();
    tblProcesses->resizeRowsToContents();
    // Every process in sight up to a dozen; more scroll.
    int height = tblProcesses->horizontalHeader()->height() + 2 * tblProcesses->frameWidth();
    for (int r = 0; r < qMin(tblProcesses->rowCount(), 12); ++r)
        height += tblProcesses->rowHeight(r);
    tblProcesses->setMinimumHeight(height);

    QStringList open;
    // Indexes from p.unfinished are turned into the bundle numbers the user knows and joined with
    // the enumeration comma.
    for (int bi : p.unfinished)
        open << QString::number(o.bundles[bi].bundleno);
    lblUnfinished = new QLabel(open.isEmpty() ? QStringLiteral("各扎的全部工序都已完成。")
                                              : QStringLiteral("未完成的扎（%1扎）：第%2扎")
                                                    .arg(open.size())
                                                    .arg(open.join(QStringLiteral("、"))));
    lblUnfinished->setObjectName(QStringLiteral("lblUnfinished"));
    lblUnfinished->setWordWrap(true);
    auto *hint = new QLabel(QStringLiteral("格中是领取该扎该工序工序票的员工；空格为未完成。带着这个生产单号、但不是扫工序票"
                                           "得来的计件数据，计入“已完成”（“其中未按扎登记”），不落在哪一扎上。"));
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);

    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(tblCells);
    split->addWidget(tblProcesses);
    // On resize only the cell grid takes extra space; the summary keeps the minimum height set
    // above.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    auto *buttons = new QDialogButtonBox;
    QPushButton *close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setToolTip(QStringLiteral("关闭（Esc）"));
    // There is only a close button, in the reject role; Esc reaches the same reject through
    // QDialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(head);
    layout->addWidget(split, 1);
    layout->addWidget(lblUnfinished);
    layout->addWidget(hint);
    layout->addWidget(buttons);
    resize(900, 640);
    tblCells->setFocus();
}

QString TfrmScjd::unfinishedText() const
{
    return lblUnfinished->text();
}

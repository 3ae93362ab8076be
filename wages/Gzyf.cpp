/*
 * The month closing window. refresh fills a read-only QTableWidget from MonthClosing::months: one
 * row per month, with the key year*100+month stored in every cell. It then selects either the
 * month asked for or the last row. chosen reads the key back from the current row. btnCloseClick
 * refuses months that are not current by MonthVersion, asks about early closing and then about the
 * closing itself, then calls MonthClosing::close. btnReopenClick checks reopenRefusal, asks for a
 * reason and calls MonthClosing::reopen. After either succeeds, the grid is refreshed with the
 * same month selected.
 */
#include "wages/Gzyf.h"

#include "shell/ColumnFit.h"
#include "shell/Application.h"
#include "shell/Input.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/DBFun.h"
#include "store/MonthVersion.h"
#include "store/Session.h"
#include "wages/MonthClosing.h"

#include <QColor>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmGzyf::TfrmGzyf(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_db(session.database())
{
    setObjectName(QStringLiteral("frmGzyf"));
    setWindowTitle(QStringLiteral("工资月份结账"));

    grid = new QTableWidget(0, 6, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels({QStringLiteral("工资月份"), QStringLiteral("状态"), QStringLiteral("需重新计算"),
                                     QStringLiteral("时间"), QStringLiteral("操作员"), QStringLiteral("反结账原因")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setTabKeyNavigation(false); // Tab goes on to the buttons; the arrows move in the list
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);

    btnClose = new QPushButton(QStringLiteral("结账"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnReopen = new QPushButton(QStringLiteral("反结账"));
    btnReopen->setObjectName(QStringLiteral("btnReopen"));
    btnExit = new QPushButton(QStringLiteral("关闭"));
    btnExit->setObjectName(QStringLiteral("btnExit"));
    // No button becomes the dialog's default, so Enter alone does not trigger 结账 or 反结账.
    for (QPushButton *b : {btnClose, btnReopen, btnExit})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    buttons->addWidget(btnReopen);
    buttons->addWidget(btnExit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);
    resize(760, 360);

    ConnectGuarded(btnClose, &QPushButton::clicked, this, &TfrmGzyf::btnCloseClick);
    ConnectGuarded(btnReopen, &QPushButton::clicked, this, &TfrmGzyf::btnReopenClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
}

void TfrmGzyf::refresh(int selectYear, int selectMonth)
{
    const QList<MonthClosing::MonthState> months = MonthClosing::months(m_db);
    // The row count follows the list, and every cell is replaced below, so a refresh also drops
    // rows that are no longer listed.
    grid->setRowCount(int(months.size()));
    // With no months this is -1, and nothing is selected at the end.
    int select = int(months.size()) - 1; // the latest month
    for (int r = 0; r < months.size(); ++r) {
        const MonthClosing::MonthState &s = months[r];
        const QStringList cells{WageMonthText(s.month), MonthClosing::stateText(s.closed),
                                MonthVersion::freshnessText(s.freshness),
                                s.changed.isValid() ? s.changed.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString(),
                                s.opername, s.reason};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // The key packs the month as one number, e.g. 2015-03 gives 201503. chosen splits it
            // back as 201503 / 100 = 2015 and 201503 % 100 = 3.
            item->setData(Qt::UserRole, QVariant::fromValue(s.month.year * 100 + s.month.month));
            // Column 2 (需重新计算) is drawn in dark red.
            if (c == 2)
                item->setForeground(QColor(0xC0, 0, 0));
            grid->setItem(r, c, item);
        }
        // The month asked for, when it is listed, replaces the latest-month default.
        if (s.month.year == selectYear && s.month.month == selectMonth)
            select = r;
    }
    FitColumnsToContents(grid);
    if (select >= 0)
        grid->selectRow(select);
}

bool TfrmGzyf::chosen(int *year, int *month) const
{
    const int row = grid->currentRow();
    // With no current row or no cell in column 0, the user is told to choose a month and the
    // callers return without doing anything.
    if (row < 0 || !grid->item(row, 0)) {
        Msg::refuse(QStringLiteral("请选择工资月份"));
        return false;
    }
    const int key = grid->item(row, 0)->data(Qt::UserRole).toInt();
    *year = key / 100;
    *month = key % 100;
    return true;
}

void TfrmGzyf::btnCloseClick()
{
    int year = 0, month = 0;
    if (!chosen(&year, &month))
        return;
    const WageMonth m{year, month};
    // Said before anything is asked: a month out of date is not closed (calculate it first).
    if (const MonthVersion::Freshness f = MonthVersion::freshness(m_db, m); f != MonthVersion::Freshness::Current) {
        Msg::refuse(MonthVersion::staleRefusal(m, f));
        refresh(year, month);
        return;
    }
    // One time value serves as the date for the early-closing note and as the closing time, so the
    // two agree.
    const QDateTime now = QDateTime::currentDateTime();
    // An empty note means the month is not early. Otherwise a second question is asked, with No as
    // its default.
    if (const QString early = MonthClosing::earlyNote(m, now.date());
        !early.isEmpty() && !Msg::ask(early + QStringLiteral("。确认要提前结账吗？"), Msg::Default::No))
        return;
    if (!Msg::ask(QStringLiteral("确认要将%1结账吗？结账后该月的工资数据和该月的计件数据都不能再修改。")
                      .arg(WageMonthText(m))))
        return;
    // When tryOrRefuse gives false, the grid is not refreshed and no success message is shown.
    if (!Msg::tryOrRefuse([&] { MonthClosing::close(m_db, m, m_session.CurrentOperatorName(), now); }))
        return;
    refresh(year, month);
    Msg::inform(QStringLiteral("%1已结账").arg(WageMonthText(m)));
}

void TfrmGzyf::btnReopenClick()
{
    int year = 0, month = 0;
    if (!chosen(&year, &month))
        return;
    const WageMonth m{year, month};
    // Said before the reason is asked for: nobody types a reason that cannot be used.
    if (const QString refused = MonthClosing::reopenRefusal(m_db, m, m_session.CurrentOperatorName());
        !refused.isEmpty()) {
        Msg::refuse(refused);
        return;
    }
    bool given = false;
    const QString reason =
        InputText(QStringLiteral("反结账"), QStringLiteral("%1反结账的原因：").arg(WageMonthText(m)), &given);
    if (!given)
        return; // 取消: nothing to say
    if (!Msg::tryOrRefuse([&] {
            MonthClosing::reopen(m_db, m, m_session.CurrentOperatorName(), reason, QDateTime::currentDateTime());
        }))
        return;
    refresh(year, month);
    Msg::inform(QStringLiteral("%1已反结账").arg(WageMonthText(m)));
}

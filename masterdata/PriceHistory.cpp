/*
 * A dialog that lists one process's prices from the price book and adds a new one with a start day
 * and a provisional flag. The list, the add button and the changed() flag work together: every
 * successful add reloads the table and marks the dialog changed, so the caller can refresh after
 * it closes.
 */
#include "masterdata/PriceHistory.h"

#include "masterdata/PriceBook.h"
#include "shell/Application.h"
#include "shell/EnterMovesOn.h"
#include "shell/FormFields.h"
#include "shell/Msg.h"
#include "store/AppError.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmPriceHistory::TfrmPriceHistory(QSqlDatabase db, const QString &gzcode, const QString &gxcode,
                                   const QString &title, QWidget *parent)
    : QDialog(parent), m_db(std::move(db)), m_gzcode(gzcode), m_gxcode(gxcode)
{
    setObjectName(QStringLiteral("frmPriceHistory"));
    setWindowTitle(QStringLiteral("工价"));

    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("lblProcess"));
    heading->setWordWrap(true);

    // Three read-only columns (day, price, provisional), filled by load(); whole rows are
    // selected.
    tblPrices = new QTableWidget(0, 3);
    tblPrices->setObjectName(QStringLiteral("tblPrices"));
    tblPrices->setHorizontalHeaderLabels({QStringLiteral("起始日期"), QStringLiteral("计件单价"), QStringLiteral("暂定")});
    tblPrices->verticalHeader()->hide();
    tblPrices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPrices->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblPrices->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tblPrices->setMinimumSize(360, 180);

    // The start day defaults to today; it is left as it is after an add, so several prices can be
    // entered in turn.
    edtFrom = FormFields::dateField(QStringLiteral("edtFrom"), QDate::currentDate());
    edtPrice = new QLineEdit;
    edtPrice->setObjectName(QStringLiteral("edtPrice"));
    edtPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chkProvisional = new QCheckBox(QStringLiteral("暂定工价"));
    chkProvisional->setObjectName(QStringLiteral("chkProvisional"));
    btnAdd = new QPushButton(QStringLiteral("增加工价(&A)"));
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setToolTip(QStringLiteral("增加工价（Alt+A）"));
    // Auto-default is off for both buttons, so Enter, handled by InstallEnterMovesOn, moves on
    // instead of pressing a button.
    btnAdd->setAutoDefault(false);
    btnClose = new QPushButton(QStringLiteral("关闭"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setToolTip(QStringLiteral("关闭（Esc）"));
    btnClose->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("起始日期")), 0, 0);
    grid->addWidget(edtFrom, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("计件单价")), 1, 0);
    grid->addWidget(edtPrice, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("元")), 1, 2);
    grid->addWidget(chkProvisional, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(tblPrices, 1);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    setTabOrder(edtFrom, edtPrice);
    setTabOrder(edtPrice, chkProvisional);
    setTabOrder(chkProvisional, btnAdd);
    setTabOrder(btnAdd, btnClose);
    setTabOrder(btnClose, tblPrices);

    ConnectGuarded(btnAdd, &QPushButton::clicked, this, &TfrmPriceHistory::btnAddClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    InstallEnterMovesOn(this);
    load();
    edtFrom->setFocus();
}

void TfrmPriceHistory::load()
{
    // Rows come oldest first from PriceBook::series(), including the implicit catalogue price when
    // the book has none.
    const QList<PriceEntry> prices = PriceBook::series(m_db, m_gzcode, m_gxcode);
    tblPrices->setRowCount(int(prices.size()));
    for (int r = 0; r < int(prices.size()); ++r) {
        const PriceEntry &e = prices[r];
        tblPrices->setItem(r, 0, new QTableWidgetItem(PriceBook::dayText(e.from)));
        auto *price = new QTableWidgetItem(PriceBook::priceText(e.price));
        price->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tblPrices->setItem(r, 1, price);
        tblPrices->setItem(r, 2, new QTableWidgetItem(e.provisional ? QStringLiteral("暂定") : QString()));
    }
    // Selects the last row, the latest price, which is the one jjgx.price also holds.
    if (!prices.isEmpty())
        tblPrices->selectRow(int(prices.size()) - 1);
}

void TfrmPriceHistory::btnAddClick()
{
    double price = 0;
    // A bad entry is refused before any database access, and focus returns to the price field.
    if (const QString refusal = PriceBook::parsePrice(edtPrice->text(), &price); !refusal.isEmpty()) {
        Msg::refuse(refusal);
        edtPrice->setFocus();
        return;
    }
    const PriceEntry entry{m_gzcode, m_gxcode, edtFrom->date(), price, chkProvisional->isChecked()};
    // Refusals from PriceBook::add() are shown by tryOrRefuse and leave the form as typed; the
    // Added result is not used here.
    const bool done = Msg::tryOrRefuse([&] { PriceBook::add(m_db, entry); });
    if (!done)
        return;
    // Set only after a successful add; the fields are cleared for the next price and the table is
    // reloaded.
    m_changed = true;
    edtPrice->clear();
    chkProvisional->setChecked(false);
    load();
    edtFrom->setFocus();
}

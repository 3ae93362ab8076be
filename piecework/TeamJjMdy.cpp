/*
 * Builds and runs the dialog that adds or edits one team piecework record. The constructor fills
 * the pick lists from the database and lays out the fields. With m_loading raised, it then selects
 * a read record's values in dependency order (team and spec, then processes, then process,
 * overtime and split, then members, then price and quantity), and only after that connects the
 * change signals. Changes flow one way: the spec reloads the processes; spec, process, overtime
 * and date reload the price; team and split rebuild the members' grid; price, quantity and grid
 * edits recompute the parts through record() and showParts(). m_loading is the shared flag that
 * stops handlers while fields are filled by code, and Save hands record() to TeamRecords for
 * checking and saving.
 */
#include "piecework/TeamJjMdy.h"

#include "masterdata/PriceBook.h"
#include "masterdata/Teams.h"
#include "piecework/NumberEdit.h"
#include "shell/Application.h"
#include "shell/DialogParts.h"
#include "shell/FormFields.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/CodeKey.h"
#include "store/DisplayFormat.h"
#include "store/MyFun.h"
#include "store/Session.h"
#include "store/Sql.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>

namespace {

// Column indices of grdParts; the header labels and every item(row, column) lookup follow this
// order.
enum Column { Present, Worker, Weight, Quantity, Amount };

QLabel *fieldLabel(const QString &text)
{
    auto *l = new QLabel(text);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QComboBox *combo(const char *name)
{
    auto *c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    c->setMinimumWidth(260);
    return c;
}

// Shortest decimal text that reads back as the same double, never in exponent form: 2.5 gives
// "2.5", 0.1 gives "0.1".
QString numberText(double v)
{
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

// Selects the item whose data equals v; when nothing matches, the combo keeps whatever it showed
// before.
void selectData(QComboBox *c, const QVariant &v)
{
    const int at = c->findData(v);
    if (at >= 0)
        c->setCurrentIndex(at);
}

} // namespace

TfrmTeamJjMdy::TfrmTeamJjMdy(Session &session, EditMode mode, const TeamRecord &read, QWidget *parent)
    : QDialog(parent), m_session(session), m_mode(mode), m_read(read)
{
    setObjectName(QStringLiteral("frmTeamJjMdy"));
    setWindowTitle(mode == EditMode::Add ? QStringLiteral("增加班组计件") : QStringLiteral("修改班组计件"));
    const QSqlDatabase db = session.database();

    // The read record's date, else the session's business date, else today; in Add mode read is
    // empty, so its date is invalid.
    edtDt = FormFields::dateField(QStringLiteral("edtDt"), read.dt.isValid() ? read.dt
                                                           : session.BusinessDate().isValid() ? session.BusinessDate()
                                                                                              : QDate::currentDate());
    cboTeam = combo("cboTeam");
    // Each item shows code and name but carries the bare code as data; record() and selectData
    // work with the data, not the text.
    for (const TeamRow &t : Teams::all(db))
        cboTeam->addItem(BracketText(t.tmcode, t.tmname), t.tmcode);
    cboGz = combo("cboGz");
    {
        SqlQuery q(db, QStringLiteral("select gzcode, gzname from jjgz order by gzcode"));
        q.exec();
        while (q.next())
            cboGz->addItem(BracketText(q.value(0).toString(), q.value(1).toString()), q.value(0).toString());
    }
    cboGx = combo("cboGx");
    cboJb = combo("cboJb");
    // Data 0 means no overtime; kinds 1 to 3 are the kinds fillPrice looks up a rate for.
    cboJb->addItem(QStringLiteral("否"), 0);
    for (int kind = 1; kind <= 3; ++kind)
        cboJb->addItem(PieceworkRecords::overtimeText(kind), kind);
    cboSplit = combo("cboSplit");
    for (TeamSplit s : {TeamSplit::Equal, TeamSplit::Shares, TeamSplit::Hours})
        cboSplit->addItem(TeamRecords::splitText(s), int(s));
    edtPrice = new NumberEdit(5, QStringLiteral("0.00000"));
    edtPrice->setObjectName(QStringLiteral("edtPrice"));
    edtSl = new NumberEdit(4, QStringLiteral("0.####"));
    edtSl->setObjectName(QStringLiteral("edtSl"));
    edtJe = new NumberEdit(2, QStringLiteral("0.00"));
    edtJe->setObjectName(QStringLiteral("edtJe"));
    // The amount is only written by showParts, so it can neither be typed into nor reached by Tab.
    edtJe->setReadOnly(true);
    edtJe->setFocusPolicy(Qt::NoFocus);
    lblPriceNote = new QLabel;
    lblPriceNote->setObjectName(QStringLiteral("lblPriceNote"));
    lblPriceNote->setStyleSheet(QStringLiteral("color: #C00000"));
    lblPriceNote->setWordWrap(true);

    grdParts = new QTableWidget(0, 5);
    grdParts->setObjectName(QStringLiteral("grdParts"));
    grdParts->setHorizontalHeaderLabels({QStringLiteral("出勤"), QStringLiteral("员工"), QStringLiteral("工时/系数"),
                                         QStringLiteral("数量"), QStringLiteral("金额")});
    grdParts->verticalHeader()->setVisible(false);
    grdParts->setSelectionMode(QAbstractItemView::SingleSelection);
    grdParts->setColumnWidth(Present, 50);
    grdParts->setColumnWidth(Worker, 150);
    grdParts->setColumnWidth(Weight, 80);
    grdParts->setColumnWidth(Quantity, 90);
    grdParts->horizontalHeader()->setStretchLastSection(true);
    grdParts->setMinimumHeight(200);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(9);
    const struct {
        const char *label;
        QWidget *field;
    } rows[] = {{"日  期", edtDt},       {"班  组", cboTeam},     {"产品规格", cboGz},
                {"计件工序", cboGx},     {"加  班", cboJb},       {"分配方式", cboSplit},
                {"工序单价", edtPrice},  {"计件数量", edtSl},     {"工序金额", edtJe}};
    int r = 0;
    for (const auto &row : rows) {
        grid->addWidget(fieldLabel(QString::fromUtf8(row.label)), r, 0);
        grid->addWidget(row.field, r, 1);
        ++r;
    }
    // Row 6 is the unit price row, so the price note sits just right of edtPrice in the column
    // that takes the spare width.
    grid->addWidget(lblPriceNote, 6, 2);
    // After the loop r is 9, the row below the nine fields; the member grid spans columns 1 and 2.
    grid->addWidget(fieldLabel(QStringLiteral("出勤成员")), r, 0, Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(grdParts, r, 1, 1, 2);
    grid->setColumnStretch(2, 1);

    DialogParts::finish(this, nullptr, grid,
                        DialogParts::buttonRow(&btnYes, QStringLiteral("btnYes"), QStringLiteral("保存"), &btnCancel,
                                               QStringLiteral("btnCancel"), QStringLiteral("取消")),
                        640);
    btnYes->setToolTip(QStringLiteral("保存（Ctrl+S）"));
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    // Going through click() makes Ctrl+S run the same guarded btnYesClick, and nothing happens
    // while the button is disabled.
    connect(save, &QShortcut::activated, btnYes, [this] { btnYes->click(); });
    const QList<QWidget *> order{edtDt, cboTeam, cboGz, cboGx, cboJb, cboSplit, edtPrice, edtSl, grdParts, btnYes, btnCancel};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    ConnectGuarded(btnYes, &QPushButton::clicked, this, &TfrmTeamJjMdy::btnYesClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // With m_loading raised, fillPrice and showParts return at once, so a read record's price is
    // not replaced by the book's and no parts are computed from half-filled fields.
    m_loading = true;
    // Team and spec come first because fillProcesses lists the current spec's processes and
    // fillMembers reads the current team.
    if (mode == EditMode::Modify) {
        selectData(cboTeam, read.tmcode);
        selectData(cboGz, read.gzcode);
    }
    // The read gxcode can only be selected once fillProcesses has created its item.
    fillProcesses();
    if (mode == EditMode::Modify) {
        selectData(cboGx, read.gxcode);
        selectData(cboJb, read.jbkind);
        selectData(cboSplit, int(read.split));
    }
    fillMembers();
    // Modify keeps the stored price and quantity; only Add asks the price book, after m_loading is
    // lowered.
    if (mode == EditMode::Modify) {
        edtPrice->setValue(read.price);
        edtSl->setValue(read.sl);
    }
    m_loading = false;
    if (mode == EditMode::Add)
        fillPrice();
    // The handlers are connected only below, so none of the selections above fired them; this is
    // the one initial computation of the parts.
    showParts();

    // fillProcesses clears and refills cboGx with m_loading raised, so its index change does not
    // price a half-built list; the new process is priced afterwards.
    ConnectGuarded(cboGz, &QComboBox::currentIndexChanged, this, [this] {
        fillProcesses();
        fillPrice();
    });
    ConnectGuarded(cboGx, &QComboBox::currentIndexChanged, this, [this] { fillPrice(); });
    ConnectGuarded(cboJb, &QComboBox::currentIndexChanged, this, [this] { fillPrice(); });
    ConnectGuarded(edtDt, &QDateEdit::dateChanged, this, [this] { fillPrice(); });
    ConnectGuarded(cboTeam, &QComboBox::currentIndexChanged, this, [this] { fillMembers(); });
    ConnectGuarded(cboSplit, &QComboBox::currentIndexChanged, this, [this] { fillMembers(); });
    // Price, quantity, ticks and hours all feed record(), so any of them recomputes the parts.
    ConnectGuarded(edtPrice, &NumberEdit::valueChanged, this, [this] { showParts(); });
    ConnectGuarded(edtSl, &NumberEdit::valueChanged, this, [this] { showParts(); });
    ConnectGuarded(grdParts, &QTableWidget::itemChanged, this, [this] { showParts(); });
}

void TfrmTeamJjMdy::fillProcesses()
{
    // The flag is restored rather than cleared, so a call from the constructor leaves it raised
    // for the rest of loading.
    const bool was = m_loading;
    m_loading = true;
    cboGx->clear();
    SqlQuery q(m_session.database(), QStringLiteral("select gxcode, gxname from jjgx where gzcode=:gz order by gxcode"));
    q.bind(QStringLiteral(":gz"), cboGz->currentData().toString()).exec();
    while (q.next())
        cboGx->addItem(BracketText(q.value(0).toString(), q.value(1).toString()), q.value(0).toString());
    m_loading = was;
}

void TfrmTeamJjMdy::fillMembers()
{
    const bool was = m_loading;
    m_loading = true;
    const TeamSplit split = TeamSplit(cboSplit->currentData().toInt());
    const QString tmcode = cboTeam->currentData().toString();
    QList<TeamPart> parts = TeamRecords::presentMembers(m_session.database(), tmcode, split);
    const TeamRow team = Teams::find(m_session.database(), tmcode);
    const QStringList names = Teams::memberNames(m_session.database(), team);
    // A record read keeps who was present and the hours typed.
    const bool fromRead = m_mode == EditMode::Modify && SameCode(tmcode, m_read.tmcode);
    grdParts->setRowCount(int(parts.size()));
    for (int row = 0; row < int(parts.size()); ++row) {
        // Without a matching read record every member starts ticked; with one, only the members
        // stored in it are ticked.
        bool present = !fromRead;
        double weight = parts[row].weight;
        if (fromRead)
            for (const TeamPart &p : std::as_const(m_read.parts))
                if (SameCode(p.wkcode, parts[row].wkcode)) {
                    present = true;
                    // Typed hours carry over only when both the stored and the chosen split are
                    // Hours; a stored coefficient or 1 is never taken as hours.
                    if (split == TeamSplit::Hours && m_read.split == TeamSplit::Hours)
                        weight = p.weight;
                }
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        tick->setCheckState(present ? Qt::Checked : Qt::Unchecked);
        // names.value(row) yields an empty name when the list is shorter than the parts; the code
        // in UserRole is what record() and showParts match on.
        auto *who = new QTableWidgetItem(BracketText(parts[row].wkcode, names.value(row)));
        who->setData(Qt::UserRole, parts[row].wkcode);
        who->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto *w = new QTableWidgetItem(numberText(weight));
        w->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Only hours are typed here; coefficients are the team's.
        w->setFlags(split == TeamSplit::Hours ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                              : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grdParts->setItem(row, Present, tick);
        grdParts->setItem(row, Worker, who);
        grdParts->setItem(row, Weight, w);
        for (int c : {Quantity, Amount}) {
            auto *item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdParts->setItem(row, c, item);
        }
    }
    // Items were replaced while itemChanged was muted; the parts are computed once here, unless an
    // outer caller is still loading.
    m_loading = was;
    showParts();
}

void TfrmTeamJjMdy::fillPrice()
{
    if (m_loading)
        return;
    const QString gz = cboGz->currentData().toString(), gx = cboGx->currentData().toString();
    lblPriceNote->clear();
    // Without a spec or process there is nothing to price; the note stays cleared and the price
    // keeps its last value.
    if (gz.isEmpty() || gx.isEmpty())
        return;
    const PriceOn on = PriceBook::priceOn(m_session.database(), gz, gx, edtDt->date());
    // When the book has no price for that day, the refusal is shown and the price is left for the
    // clerk to type.
    if (!on) {
        lblPriceNote->setText(on.refusal);
        return;
    }
    QString why;
    const int kind = cboJb->currentData().toInt();
    // Kind 0 goes through overtimeRate too; a missing rate leaves the price untouched and shows
    // why.
    const std::optional<double> rate = PieceworkRecords::overtimeRate(m_session.database(), kind, edtDt->date(), &why);
    if (!rate) {
        lblPriceNote->setText(why);
        return;
    }
    // The shown price is the book's price scaled by the rate; with price 0.5 and rate 1.5 the note
    // reads 工序单价0.5×1.5.
    edtPrice->setValue(PieceworkRecords::overtimePrice(on.price, *rate));
    if (kind != 0)
        lblPriceNote->setText(QStringLiteral("工序单价%1×%2").arg(numberText(on.price), numberText(*rate)));
    else if (on.provisional)
        lblPriceNote->setText(QStringLiteral("暂定工价"));
}

TeamRecord TfrmTeamJjMdy::record() const
{
    // tid comes from the read record, so it is 0 in Add mode.
    TeamRecord rec;
    rec.tid = m_read.tid;
    rec.dt = edtDt->date();
    rec.tmcode = cboTeam->currentData().toString();
    rec.gzcode = cboGz->currentData().toString();
    rec.gxcode = cboGx->currentData().toString();
    rec.jbkind = cboJb->currentData().toInt();
    rec.split = TeamSplit(cboSplit->currentData().toInt());
    rec.price = edtPrice->value();
    rec.sl = edtSl->value();
    for (int row = 0; row < grdParts->rowCount(); ++row) {
        if (grdParts->item(row, Present)->checkState() != Qt::Checked)
            continue;
        bool ok = false;
        // Hours that do not parse become -1, which check refuses under Hours; under Equal and
        // Shares the weight is replaced when the parts are split.
        const double weight = grdParts->item(row, Weight)->text().toDouble(&ok);
        rec.parts.append({grdParts->item(row, Worker)->data(Qt::UserRole).toString(), ok ? weight : -1, 0, 0, 0});
    }
    TeamRecords::splitParts(m_session.database(), rec);
    return rec;
}

void TfrmTeamJjMdy::showParts()
{
    if (m_loading)
        return;
    // Raised while Quantity and Amount texts are written, so the itemChanged these writes fire
    // does not call showParts again.
    m_loading = true;
    const TeamRecord rec = record();
    edtJe->setValue(rec.je);
    for (int row = 0; row < grdParts->rowCount(); ++row) {
        QString sl, je;
        const QString code = grdParts->item(row, Worker)->data(Qt::UserRole).toString();
        // A row with no part, i.e. an unticked member, gets blank quantity and amount.
        for (const TeamPart &p : rec.parts)
            if (p.wkcode == code) {
                sl = FormatFloat(p.sl, DisplayFormats::Quantity);
                je = FormatFloat(p.je, DisplayFormats::Amount);
            }
        grdParts->item(row, Quantity)->setText(sl);
        grdParts->item(row, Amount)->setText(je);
    }
    m_loading = false;
}

void TfrmTeamJjMdy::btnYesClick()
{
    btnYes->setFocus(); // an hour still being typed is handed over
    // When both number fields are invalid, the price is named first.
    if (!edtPrice->isValid() || !edtSl->isValid()) {
        Msg::refuse(!edtPrice->isValid() ? edtPrice->refusal(QStringLiteral("工序单价"))
                                         : edtSl->refusal(QStringLiteral("计件数量")));
        return;
    }
    const TeamRecord rec = record();
    // The same check that save runs, done here so a refusal keeps the dialog open with the fields
    // as typed.
    if (const QString refusal = TeamRecords::check(m_session.database(), rec); !refusal.isEmpty()) {
        Msg::refuse(refusal);
        return;
    }
    try {
        m_saved = TeamRecords::save(m_session.database(), m_mode, rec, m_session.CurrentOperatorName(), m_read);
    } catch (const StaleDataError &e) {
        Msg::refuse(e.message());
        reject();
        return;
    } catch (const AppError &e) {
        // Any other failure leaves the dialog open so the clerk can correct and save again.
        Msg::refuse(e.message());
        return;
    }
    // Reached only after save returned, so saved() holds the record with its tid and member pids.
    accept();
}

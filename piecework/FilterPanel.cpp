/*
 * Builds the filter bar of the piece-work windows from two date edits and four read-only coded
 * fields. Each coded field shows a name while the panel keeps the matching code in a member.
 * Choosing in a picker dialog sets both; Backspace or Delete clears both for that field. filter()
 * turns the dates into a period and copies a stored code only while its field shows text, so an
 * emptied field drops its filter even if a code is still held. Keys reach the panel through an
 * application-wide event filter that checks whether the watched object is one of the four fields.
 */
#include "piecework/FilterPanel.h"

#include "masterdata/SelBm.h"
#include "masterdata/SelGx.h"
#include "masterdata/SelGz.h"
#include "masterdata/SelWorker.h"
#include "piecework/PickEdit.h"
#include "shell/Application.h"
#include "shell/EnterMovesOn.h"
#include "shell/FormFields.h"
#include "shell/Modal.h"
#include "shell/Msg.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>

namespace {

// Read-only, so the only ways to change the text are the pickers and clearFilter; typing cannot
// produce a name without a code.
PickEdit *filterField(const char *name)
{
    auto *e = new PickEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

} // namespace

// Kept outside the panel class so other piece-work windows can put the same bar above their own
// filters.
QLabel *PieceHeading(const QString &text)
{
    auto *heading = new QLabel(text);
    heading->setObjectName(QStringLiteral("lblHeading"));
    QFont f = heading->font();
    f.setBold(true);
    f.setPixelSize(16);
    heading->setFont(f);
    heading->setContentsMargins(10, 5, 10, 5);
    heading->setAutoFillBackground(true);
    heading->setStyleSheet(QStringLiteral("QLabel { color: #1f3f73; background: qlineargradient(x1:0, y1:0, x2:0, "
                                          "y2:1, stop:0 #eef4fc, stop:1 #d5e3f5); border-bottom: 1px solid #a9c0e0; }"));
    return heading;
}

PieceworkFilterPanel::PieceworkFilterPanel(QSqlDatabase db, QWidget *lead, const QString &leadLabel, QWidget *parent)
    : QWidget(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("pnlFilter"));
    const QDate today = QDate::currentDate();
    // The default range is from the first of the current month to today; on 17 March it is 1 March
    // to 17 March.
    edtSDT = FormFields::dateField(QStringLiteral("edtSDT"), QDate(today.year(), today.month(), 1));
    edtEDT = FormFields::dateField(QStringLiteral("edtEDT"), today);
    edtGz = filterField("edtGz");
    edtGx = filterField("edtGx");
    edtBm = filterField("edtBm");
    edtWorker = filterField("edtWorker");

    // Two rows, so that the panel fits a window of 1024 pixels: the dates (after the lead)
    // above, the coded filters below, labels right-aligned in columns.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    // Holds the widgets in tab order. The lead, when given, comes before the dates.
    QList<QWidget *> order;
    int pair = 0;
    if (lead) {
        FormFields::addLabelled(grid, 0, pair++, leadLabel, lead);
        order << lead;
    }
    FormFields::addLabelled(grid, 0, pair++, QStringLiteral("起始日期："), edtSDT);
    FormFields::addLabelled(grid, 0, pair++, QStringLiteral("终止日期："), edtEDT);
    FormFields::addLabelled(grid, 1, 0, QStringLiteral("产品规格"), edtGz);
    FormFields::addLabelled(grid, 1, 1, QStringLiteral("计件工序"), edtGx);
    FormFields::addLabelled(grid, 1, 2, QStringLiteral("部门"), edtBm);
    FormFields::addLabelled(grid, 1, 3, QStringLiteral("员工"), edtWorker);
    // Gives odd columns 1, 3, 5 and 7 a minimum of 150 pixels, so both rows line up in the same
    // columns.
    for (int c = 1; c < 8; c += 2)
        grid->setColumnMinimumWidth(c, 150);
    grid->setColumnMinimumWidth(8, 0);
    // Column 8 takes all spare width, which keeps the pairs packed to the left when the window is
    // wide.
    grid->setColumnStretch(8, 1);
    order << edtSDT << edtEDT << edtGz << edtGx << edtBm << edtWorker;
    // Chains each widget to the next. With no lead, the chain starts at the start date.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    ConnectGuarded(edtGz, &PickEdit::buttonClicked, this, &PieceworkFilterPanel::pickSpec);
    ConnectGuarded(edtGx, &PickEdit::buttonClicked, this, [this] { pickProcesses(); });
    ConnectGuarded(edtBm, &PickEdit::buttonClicked, this, &PieceworkFilterPanel::pickDepart);
    ConnectGuarded(edtWorker, &PickEdit::buttonClicked, this, &PieceworkFilterPanel::pickWorker);

    InstallEnterMovesOn(this);
    // Installed after Enter-moves-on, so it sees the keys first: Enter in an empty coded
    // field chooses before the focus moves on.
    qApp->installEventFilter(this);
}

PieceworkFilterPanel::~PieceworkFilterPanel()
{
    // Stops the application from passing every key event to this panel once it is gone.
    qApp->removeEventFilter(this);
}

PieceworkFilter PieceworkFilterPanel::filter() const
{
    PieceworkFilter f;
    f.period = Period::days(edtSDT->date(), edtEDT->date());
    // An empty field means no filter, even if a code is still stored.
    if (!edtGz->text().isEmpty())
        f.gzcode = m_gzcode;
    if (!edtGx->text().isEmpty())
        f.gxcodes = m_gxcodes;
    if (!edtBm->text().isEmpty())
        f.bmcode = m_bmcode;
    if (!edtWorker->text().isEmpty())
        f.wkcode = m_wkcode;
    return f;
}

void PieceworkFilterPanel::pickSpec()
{
    // If the picker is cancelled, the previous code and name stay.
    TfrmSelGz picker(m_db, this);
    if (ExecModal(&picker) != QDialog::Accepted)
        return;
    m_gzcode = picker.GzCode;
    edtGz->setText(picker.GzName);
}

bool PieceworkFilterPanel::pickProcesses()
{
    // Process codes belong to a spec, so the picker cannot be filled without one.
    if (m_gzcode.isEmpty()) {
        Msg::inform(QStringLiteral("请先选择产品规格"));
        edtGz->setFocus();
        return false;
    }
    TfrmSelGx picker(m_db, this);
    picker.MultiSelect = true;
    picker.GzCode = m_gzcode;
    picker.GzText = edtGz->text();
    if (ExecModal(&picker) == QDialog::Accepted) {
        // The picker's list rather than its joined text: a code with a comma stays whole.
        m_gxcodes = picker.chosenCodes();
        edtGx->setText(picker.GxName);
    }
    // Also true when the picker is cancelled; only a missing spec gives false, and the key filter
    // uses that to keep the focus.
    return true;
}

void PieceworkFilterPanel::pickDepart()
{
    TfrmSelBm picker(m_db, this);
    if (ExecModal(&picker) != QDialog::Accepted)
        return;
    m_bmcode = picker.BmCode;
    edtBm->setText(picker.BmName);
}

void PieceworkFilterPanel::pickWorker()
{
    TfrmSelWorker picker(
        m_db, m_workerDetails ? TfrmSelWorker::PersonalData::Shown : TfrmSelWorker::PersonalData::Hidden, this);
    if (ExecModal(&picker) != QDialog::Accepted)
        return;
    m_wkcode = picker.WkCode;
    edtWorker->setText(picker.WkName);
}

void PieceworkFilterPanel::clearFilter(PickEdit *field)
{
    field->clear();
    if (field == edtGz)
        m_gzcode.clear(); // the process filter stays
    else if (field == edtGx)
        m_gxcodes.clear();
    else if (field == edtBm)
        m_bmcode.clear();
    else
        m_wkcode.clear();
}

bool PieceworkFilterPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    PickEdit *field = nullptr;
    // The filter sees key presses for every widget in the application, so anything that is not one
    // of the four fields is passed on untouched.
    for (PickEdit *f : {edtGz, edtGx, edtBm, edtWorker})
        if (watched == f)
            field = f;
    if (!field)
        return false;
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        clearFilter(field);
        // The key is consumed, so clearing always empties both text and code together.
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (!field->text().isEmpty())
            return false; // moves on
        bool moveOn = true;
        Guarded([&] {
            if (field == edtGz)
                pickSpec();
            else if (field == edtGx)
                moveOn = pickProcesses(); // without a product spec the focus stays in its field
            else if (field == edtBm)
                pickDepart();
            else
                pickWorker();
        });
        // Returning false lets Enter move on after a pick. Returning true keeps the focus when no
        // spec was chosen.
        return !moveOn;
    }
    default:
        return false;
    }
}

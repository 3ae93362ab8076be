/*
 * The sign-in dialog. It draws a badge and lays out an account combo, a password edit and a date
 * edit. Each time the program shows it, FormShow refills the accounts from the operator table and
 * sets the date to today. 登陆 checks the password through the Session when the dialog was built
 * with one, otherwise directly through Operators on the database. The caller reads the chosen
 * entry and the date after accept.
 */
#include "shell/Login.h"

#include "shell/DialogParts.h"
#include "shell/EnterMovesOn.h"
#include "shell/Msg.h"
#include "store/MyFun.h"
#include "store/Operators.h"
#include "store/Session.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The picture in the top right corner: a round badge with a key.
QPixmap badgePixmap()
{
    // The drawing is in 56 logical pixels on a 112-pixel pixmap at device ratio 2, so it stays
    // sharp on high-density screens.
    const int s = 56;
    QPixmap pm(s * 2, s * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre is up and to the left, so the badge looks lit from there.
    QRadialGradient g(QPointF(s * 0.35, s * 0.3), s * 0.8);
    g.setColorAt(0, QColor(0x6F, 0xA8, 0xE8));
    g.setColorAt(1, QColor(0x1E, 0x4F, 0x91));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x16, 0x3A, 0x6B), 1.5));
    // Inset by 2 so the 1.5-pixel outline is not clipped at the pixmap's edge.
    p.drawEllipse(QRectF(2, 2, s - 4, s - 4));
    // key
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xD5, 0x4F));
    // The key's ring is 16 across. Its shaft runs from x 26 to 44, with two teeth hanging below
    // it.
    p.drawEllipse(QRectF(12, 17, 16, 16));
    p.drawRect(QRectF(26, 22.5, 18, 5));
    p.drawRect(QRectF(36, 27, 4, 6));
    p.drawRect(QRectF(41, 27, 3, 4));
    p.setBrush(QColor(0x1E, 0x4F, 0x91));
    // The hole is painted in the badge's dark blue, so the ring shows the badge through it.
    p.drawEllipse(QRectF(16.5, 21.5, 7, 7));
    return pm;
}

} // namespace

TfrmLogin::TfrmLogin(QSqlDatabase db, QWidget *parent) : QDialog(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("系统登陆"));
    // No caption buttons: the dialog closes through its own buttons (Esc = 取消).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);

    auto *title = new QLabel(QStringLiteral("计件工资管理系统"));
    QFont tf = title->font();
    tf.setPixelSize(22);
    tf.setBold(true);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color:#1E4F91"));
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("imgLogo"));
    picture->setPixmap(badgePixmap());
    auto *header = new QHBoxLayout;
    header->addWidget(title, 1, Qt::AlignVCenter);
    header->addWidget(picture, 0, Qt::AlignRight | Qt::AlignTop);

    cboName = new QComboBox;
    cboName->setObjectName(QStringLiteral("cboName"));
    // Not editable: only an account listed from the table can be chosen.
    cboName->setEditable(false);
    edtPwd = DialogParts::passwordEdit(QStringLiteral("edtPwd"));
    edtDt = new QDateEdit;
    edtDt->setObjectName(QStringLiteral("edtDt"));
    edtDt->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edtDt->setCalendarPopup(true);

    auto *group = new QGroupBox(QStringLiteral("操作员选择"));
    auto *form = new QFormLayout(group);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("操作员名称"), cboName);
    form->addRow(QStringLiteral("密    码"), edtPwd);
    form->addRow(QStringLiteral("业务日期"), edtDt);

    btnYes = new QPushButton(QStringLiteral("登陆"));
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnCancel = new QPushButton(QStringLiteral("取消"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Neither button is default or auto-default, so Enter presses no button by itself and is left
    // to InstallEnterMovesOn.
    for (QPushButton *b : {btnYes, btnCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumWidth(88);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnYes);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(12);
    layout->addLayout(header);
    layout->addWidget(group);
    layout->addLayout(buttons);

    setTabOrder(cboName, edtPwd);
    setTabOrder(edtPwd, edtDt);
    setTabOrder(edtDt, btnYes);
    setTabOrder(btnYes, btnCancel);

    connect(btnYes, &QPushButton::clicked, this, &TfrmLogin::btnYesClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    InstallEnterMovesOn(this);

    // Width fixed at 400. Height is the layout's size hint, taken only after every widget is in
    // place.
    setFixedSize(400, sizeHint().height());
}

// Builds everything on the session's database, then records the session, which makes btnYesClick
// ask the session instead of Operators.
TfrmLogin::TfrmLogin(Session &session, QWidget *parent) : TfrmLogin(session.database(), parent)
{
    m_session = &session;
}

void TfrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising.
    // Only a show from the program refills the list, so a restore keeps the chosen account and
    // date.
    if (!event->spontaneous())
        FormShow();
}

void TfrmLogin::FormShow()
{
    cboName->clear();
    // Each item's data is the operno, and the text comes from BracketText.
    for (const OperatorRow &op : Operators::list(m_db))
        cboName->addItem(BracketText(op.operno, op.opername), op.operno);
    // With no operators the index is -1, which btnYesClick refuses.
    cboName->setCurrentIndex(cboName->count() > 0 ? 0 : -1);
    // Always today, also at a re-sign-in.
    edtDt->setDate(QDate::currentDate());
    // An account is already chosen, so typing starts in the password.
    edtPwd->setFocus();
}

void TfrmLogin::btnYesClick()
{
    // The number is kept with each entry, so a "]" inside a number cannot cut it short.
    const QString operno = cboName->currentData().toString();
    // An account that is not (or no longer) in the table never signs in.
    if (cboName->currentIndex() < 0) {
        // The same text as a wrong password, so a missing account is not told apart.
        Msg::refuse(QStringLiteral("密码不正确"));
        return;
    }
    // checkSignIn returns the refusal text, empty when signed in. Without a session, a false from
    // Operators::signIn becomes the same 密码不正确.
    const QString refusal = m_session ? m_session->checkSignIn(operno, edtPwd->text())
                                      : (Operators::signIn(m_db, operno, edtPwd->text()) ? QString()
                                                                                        : QStringLiteral("密码不正确"));
    if (!refusal.isEmpty()) {
        Msg::refuse(refusal);
        return;
    }
    // The caller then reads operatorText() and businessDate().
    accept();
}

QString TfrmLogin::operatorText() const
{
    // This is the shown text of the entry; its stored data is the operno.
    return cboName->currentText();
}

QDate TfrmLogin::businessDate() const
{
    return edtDt->date();
}

QString TfrmLogin::OperatorNameOf(const QString &selectorText)
{
    // "[12]Name" gives "Name"; a text without "]" gives an empty string.
    const qsizetype close = selectorText.indexOf(QLatin1Char(']'));
    return close < 0 ? QString() : selectorText.mid(close + 1);
}

/*
 * A settings dialog for two system values: the company name and the password rule for pay slip
 * files. The constructor builds the page, the buttons, the Ctrl+S shortcut and the focus order.
 * Each show the program makes reloads both values from the session's database through FormShow,
 * which also remembers them in m_read and m_readRule. btnSaveClick writes the edited values back
 * and makes what it saved the new remembered state, so a second save compares against that.
 */
#include "shell/Params.h"
#include "shell/Application.h"

#include "shell/EnterMovesOn.h"
#include "shell/Msg.h"
#include "store/DBFun.h"
#include "store/Session.h"
#include "store/SystemParams.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

TfrmParams::TfrmParams(Session &session, QWidget *parent) : QDialog(parent), m_db(session.database())
{
    setObjectName(QStringLiteral("frmParams"));
    setWindowTitle(QStringLiteral("参数设置"));

    edtDw = new QLineEdit;
    edtDw->setObjectName(QStringLiteral("edtDw"));
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(16, 16, 16, 16);
    pageLayout->addWidget(new QLabel(QStringLiteral("使用单位名称")));
    pageLayout->addWidget(edtDw);
    // Whoever prints the slips may send them as files; what opens them is decided here.
    cboPaySlipPassword = new QComboBox;
    cboPaySlipPassword->setObjectName(QStringLiteral("cboPaySlipPassword"));
    // Each item's data is the rule's int value. FormShow finds the stored rule with findData, and
    // the save reads it back with currentData.
    for (PaySlipPassword rule : SystemParams::paySlipPasswords())
        cboPaySlipPassword->addItem(SystemParams::paySlipPasswordText(rule), int(rule));
    cboPaySlipPassword->setToolTip(QStringLiteral("工资条分发文件（每位员工一个PDF文件）的打开密码"));
    auto *ruleLabel = new QLabel(QStringLiteral("工资条文件密码"));
    ruleLabel->setBuddy(cboPaySlipPassword);
    pageLayout->addSpacing(8);
    pageLayout->addWidget(ruleLabel);
    pageLayout->addWidget(cboPaySlipPassword);
    pageLayout->addStretch(1);
    auto *pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("PageControl1"));
    pages->addTab(page, QStringLiteral("基础参数"));

    btnSave = new QPushButton(QStringLiteral("保存"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("退出"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *strip = new QHBoxLayout;
    strip->addStretch(1);
    for (QPushButton *b : {btnSave, btnClose}) {
        // No button becomes the default, so Enter typed in the name field does not press 保存 on its
        // own; InstallEnterMovesOn decides what Enter does.
        b->setAutoDefault(false);
        b->setMinimumWidth(80);
        strip->addWidget(b);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(strip);
    resize(400, 260);

    ConnectGuarded(btnSave, &QPushButton::clicked, this, &TfrmParams::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Enter walks from the name to 保存 and presses it there; Ctrl+S saves from anywhere.
    btnSave->setToolTip(QStringLiteral("保存（Ctrl+S）"));
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(save, &QShortcut::activated, btnSave, &QPushButton::click);
    // Focus runs name → rule → 保存 → 退出.
    setTabOrder(edtDw, cboPaySlipPassword);
    setTabOrder(cboPaySlipPassword, btnSave);
    setTabOrder(btnSave, btnClose);
    InstallEnterMovesOn(this);
}

void TfrmParams::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when the window is restored
    // from minimised. Only the program's own show reloads the fields, so such an event does not
    // throw away what the user has typed.
    if (!event->spontaneous())
        FormShow();
}

void TfrmParams::FormShow()
{
    m_read = SystemParams::companyName(m_db);
    edtDw->setText(m_read);
    m_readRule = int(SystemParams::paySlipPassword(m_db));
    // If the stored rule is not among the items, findData gives -1 and the combo shows nothing. A
    // save then reads currentData as 0.
    cboPaySlipPassword->setCurrentIndex(cboPaySlipPassword->findData(m_readRule));
    edtDw->setFocus();
    edtDw->selectAll();
}

void TfrmParams::btnSaveClick()
{
    // Both the new text and the text read at show time go to setCompanyName. Afterwards m_read
    // holds the saved text, so the next save compares against it.
    SystemParams::setCompanyName(m_db, edtDw->text(), m_read);
    m_read = edtDw->text();
    const int rule = cboPaySlipPassword->currentData().toInt();
    // The rule is written only when the choice differs from the one last read or saved. The
    // previous rule is passed along with it.
    if (rule != m_readRule) {
        SystemParams::setPaySlipPassword(m_db, PaySlipPassword(rule), PaySlipPassword(m_readRule));
        m_readRule = rule;
    }
    Msg::inform(QStringLiteral("保存成功"));
}

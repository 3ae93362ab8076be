#include "shell/MainFrm.h"

#include "shell/Application.h"
#include "shell/GridLayout.h"
#include "shell/HelpBrowser.h"
#include "shell/Login.h"
#include "shell/MdiChild.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/Permissions.h"
#include "shell/ToolBars.h"
#include "store/AppPaths.h"
#include "store/Operators.h"
#include "store/Session.h"
#include "store/SystemParams.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <memory>
#include <algorithm>

int TfrmMain::ReSignInPauseMs = 2000;

namespace {

using P = PermissionId;
using K = ToolIcons::Kind;

// How a command shows its window.
enum class Opens {
    Nothing,   // no command behind the item
    Normal,    // the one window of its class, brought to the front at normal size
    Maximized, // the one window of its class, brought to the front maximised
    New,       // a further window each time
    Modal,     // a dialog, shown modally and freed
    Manual,    // the user manual, in its own window
};

struct MenuDef {
    const char *name;
    const char *caption;
    PermissionId permission;
};

const MenuDef kMenus[] = {
    {"m1", "【日常处理】", P::None},   {"m2", "【工资报表】", P::None},   {"m3", "【初始设置】", P::InitialSetup},
    {"m4", "【操作员】", P::None},     {"m5", "【系统维护】", P::None},   {"m6", "【系统帮助】", P::None},
};

// Every command of the window, in menu order. Adding a command is one row here; a window it
// opens is found by class name in the registry (app/Forms.cpp). A New window with a query mode
// gets the mode and the command's caption as its title, then loads (RunQuery).
struct Command {
    const char *menu;
    const char *name;    // the menu item's object name
    const char *caption; // "-": a separator
    PermissionId permission = P::None;
    Opens opens = Opens::Nothing;
    const char *form = nullptr;
    int queryMode = -1; // 0 entry, 1 query; -1: the window has none
};

const Command kCommands[] = {
    {"m1", "mnuJjData", "计件数据录入", P::PieceEntry, Opens::New, "TfrmJjData", 0},
    {"m1", "mnuJjImport", "计件数据导入", P::PieceEntry, Opens::Modal, "TfrmJjImport"},
    {"m1", "mnuReprice", "工价调整", P::Reprice, Opens::Modal, "TfrmReprice"},
    {"m1", "mnuScd", "生产单", P::Orders, Opens::Maximized, "TfrmScd"},
    {"m1", "mnuScan", "扫码录入", P::Scan, Opens::Normal, "TfrmScan"},
    {"m1", "mnuGzData", "工资数据录入", P::WageEntry, Opens::New, "TfrmGzData", 0},
    {"m1", "mnuNextMonth", "结转下月", P::NextMonth, Opens::Modal, "TfrmJzNext"},
    {"m1", "mnuGzyf", "工资月份结账", P::CloseMonth, Opens::Modal, "TfrmGzyf"},
    {"m2", "N3", "计件数据查询", P::PieceQuery, Opens::New, "TfrmJjData", 1},
    {"m2", "N4", "计件数据汇总", P::PieceSummary, Opens::New, "TfrmJjDataSum"},
    {"m2", "mnuGzBar", "工资数据查询", P::WageQuery, Opens::New, "TfrmGzData", 1},
    {"m2", "mnuGzSum", "工资数据汇总", P::WageSummary, Opens::Maximized, "TfrmGzSum"},
    {"m2", "mnuYhdf", "银行代发文件", P::BankFile, Opens::Modal, "TfrmYhdf"},
    {"m2", "mnuGzBarFormat", "工资条格式", P::PaySlipLayout, Opens::Modal, "TfrmGzBarFormat"},
    {"m2", "mnuZdgz", "最低工资检查", P::MinimumWage, Opens::Maximized, "TfrmZdgz"},
    {"m2", "mnuGssb", "个税申报文件", P::TaxFile, Opens::Modal, "TfrmGssb"},
    {"m2", "mnuNdns", "年度收入纳税明细", P::TaxYear, Opens::Maximized, "TfrmNdns"},
    {"m2", "mnuSckb", "生产看板", P::Dashboard, Opens::Maximized, "TfrmSckb"},
    {"m3", "mnuGz", "产品规格设置", P::Specs, Opens::Normal, "TfrmJjgz"},
    {"m3", "mnuGx", "计件工序设置", P::Processes, Opens::Maximized, "TfrmJjgx"},
    {"m3", "mnuDefectReason", "次品原因", P::Processes, Opens::Normal, "TfrmDefectReason"},
    {"m3", "N13", "-"},
    {"m3", "N1", "工资项目定义", P::WageItems, Opens::Modal, "TfrmGzxm"},
    {"m3", "N5", "计算公式定义", P::WageFormulas, Opens::Maximized, "TfrmGzgs"},
    {"m3", "mnuTaxRate", "个人所得税税率表", P::TaxRates, Opens::Modal, "TfrmTaxRate"},
    {"m3", "mnuGzcs", "工资参数", P::WageParams, Opens::Modal, "TfrmGzcs"},
    {"m3", "N14", "-"},
    {"m3", "N18", "部门设置", P::Departments, Opens::Normal, "TfrmDepart"},
    {"m3", "mnuUser", "员工名册", P::Workers, Opens::Maximized, "TfrmWorker"},
    {"m3", "mnuTeam", "班组设置", P::Teams, Opens::Modal, "TfrmTeam"},
    {"m4", "N15", "操作员管理", P::Operators, Opens::Modal, "TfrmOperator"},
    {"m4", "N16", "设定权限", P::Grants, Opens::Modal, "TfrmOperatorRole"},
    {"m4", "N17", "修改密码", P::OwnPassword, Opens::Modal, "TfrmOperatorPwd"},
    {"m5", "N19", "数据初始化", P::DataInit, Opens::Modal, "TfrmInit"},
    {"m5", "N20", "数据备份", P::Backup, Opens::Modal, "TfrmBackup"},
    {"m5", "N21", "数据恢复", P::Restore, Opens::Modal, "TfrmRestore"},
    {"m5", "mnuOpLog", "操作日志", P::OperationLog, Opens::Maximized, "TfrmOpLog"},
    {"m5", "N6", "-"},
    {"m5", "N7", "参数设置", P::Params, Opens::Modal, "TfrmParams"},
    {"m6", "N8", "帮助主题", P::Help, Opens::Manual},
    {"m6", "N10", "关于...", P::About, Opens::Modal, "TfrmAbout"},
};

// The menus whose separators and own visibility follow their commands.
const char *const kTidiedMenus[] = {"m1", "m2", "m3", "m4"};

// A tool button runs the command of a menu item (runs) under a permission id of its own:
// btnGzBar carries 1301 and btnGzSum 1305, not the ids of the commands they run.
struct ButtonDef {
    const char *name; // nullptr: separator
    const char *caption;
    PermissionId permission;
    ToolIcons::Kind icon;
    const char *runs;
};

const ButtonDef kButtons[] = {
    {"btnJjData", "计件录入", P::PieceEntry, K::PieceEntry, "mnuJjData"},
    {"btnGzData", "工资录入", P::WageEntry, K::WageEntry, "mnuGzData"},
    {nullptr, nullptr, P::None, K::Exit, nullptr},
    {"btnGzBar", "工资条", P::PieceQuery, K::PaySlip, "mnuGzBar"},
    {"btnGzRep", "发放表", P::PieceSummary, K::PaySheet, nullptr},
    {"btnGzSum", "汇总表", P::WageQuery, K::Summary, "mnuGzSum"},
    {nullptr, nullptr, P::None, K::Exit, nullptr},
    {"btnGz", "规格设置", P::Specs, K::Spec, "mnuGz"},
    {"btnGx", "工序设置", P::Processes, K::Process, "mnuGx"},
    {"btnUser", "职工名册", P::Workers, K::Workers, "mnuUser"},
    {nullptr, nullptr, P::None, K::Exit, nullptr},
    {"btnLogin", "重新登陆", P::None, K::Login, nullptr}, // re-sign-in
    {"btnClose", "退出系统", P::None, K::Exit, nullptr},  // closes the window
};

const Command *commandNamed(const char *name)
{
    for (const Command &c : kCommands)
        if (qstrcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

// ShowChildForm's show modes.
constexpr int kShowNormal = 1;
constexpr int kShowMaximized = 2;

void runCommand(TfrmMain *main, const Command &command)
{
    const QString form = QString::fromLatin1(command.form);
    switch (command.opens) {
    case Opens::Nothing:
        return;
    case Opens::Normal:
        main->ShowChildForm(form, kShowNormal);
        return;
    case Opens::Maximized:
        main->ShowChildForm(form, kShowMaximized);
        return;
    case Opens::New:
        if (command.queryMode < 0) {
            main->NewChildForm(form);
            return;
        }
        // Query mode hides the register's add, modify and delete, and the wage sheet's
        // calculate and regenerate.
        main->NewChildForm(form, [&command](MdiChild *c) {
            c->setQueryMode(command.queryMode);
            c->setWindowTitle(QString::fromUtf8(command.caption));
            c->RunQuery();
        });
        return;
    case Opens::Modal:
        main->ShowModalForm(form);
        return;
    case Opens::Manual:
        TfrmHelp::ShowManual(main);
        return;
    }
}

// The empty workspace: a quiet blue-grey, darker towards the bottom.
QBrush workspaceBrush()
{
    QLinearGradient g(0, 0, 0, 1);
    g.setCoordinateMode(QGradient::StretchToDeviceMode);
    g.setColorAt(0, QColor(0x6F, 0x8B, 0xB0));
    g.setColorAt(1, QColor(0x3F, 0x5A, 0x80));
    return QBrush(g);
}

int tagOf(const QAction *action)
{
    return action->property("Tag").toInt();
}

QList<CommandState> statesOf(const QList<QAction *> &actions)
{
    QList<CommandState> states;
    states.reserve(actions.size());
    for (const QAction *a : actions)
        states.append({tagOf(a), a->isSeparator() ? QStringLiteral("-") : a->text(), a->isVisible(), a->isEnabled()});
    return states;
}

// A menu item added under the id of an older command (计件数据导入 under that of 计件数据录入)
// is granted, refused and switched off together with the command that first carries the id.
enum class Follow { Enabled, Visible };
void followFirstWithTag(QList<CommandState> &states, Follow what)
{
    for (qsizetype i = 0; i < states.size(); ++i) {
        if (states[i].tag <= 0)
            continue;
        const qsizetype first = Permissions::firstWithTag(states, states[i].tag);
        if (first == i)
            continue;
        if (what == Follow::Enabled)
            states[i].enabled = states[first].enabled;
        else
            states[i].visible = states[first].visible;
    }
}

void writeBack(const QList<QAction *> &actions, const QList<CommandState> &states)
{
    for (qsizetype i = 0; i < actions.size(); ++i) {
        actions[i]->setEnabled(states[i].enabled);
        actions[i]->setVisible(states[i].visible);
    }
}

} // namespace

TfrmMain::TfrmMain(Session &session, FormRegistry forms, QWidget *parent)
    : QMainWindow(parent), m_session(session), m_forms(std::move(forms))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(Caption());
    // No menu for hiding the tool bars.
    setContextMenuPolicy(Qt::NoContextMenu);

    m_mdi = new QMdiArea;
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->viewport()->installEventFilter(this);
    setCentralWidget(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &TfrmMain::childActivated);

    buildMenu();
    buildToolBar();
    buildStatusBar();

    // The usual keys for closing the window being worked in.
    auto *closeChild = new QAction(this);
    closeChild->setObjectName(QStringLiteral("actCloseChild"));
    closeChild->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)});
    closeChild->setShortcutContext(Qt::WindowShortcut);
    connect(closeChild, &QAction::triggered, this, &TfrmMain::closeActiveChild);
    addAction(closeChild);
    resize(1024, 700);
    FormCreate();

    m_session.setViewCloser([this](bool ask) { return closeChildren(ask); });
    SetActionGate([this] { return databaseFileStillOurs(); });
    // A restore or a reconnection opens another database: its company name and its grants.
    connect(&m_session, &Session::databaseOpened, this, [this] { Guarded([this] { FormCreate(); }); });
}

TfrmMain::~TfrmMain()
{
    GridLayouts::setScope(QString(), QString());
    SetActionGate({});
    m_session.setViewCloser({});
    // Children go first, while the tool bar area they docked into still exists; none of
    // them gets a close event.
    disconnect(m_mdi, nullptr, this, nullptr);
    const QList<QMdiSubWindow *> open = m_mdi->subWindowList();
    for (QMdiSubWindow *w : open)
        delete w;
}

QString TfrmMain::Caption()
{
    return QStringLiteral("Travik计件工资管理系统【V9.3.8】(build20150103)");
}

void TfrmMain::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    for (const MenuDef &def : kMenus) {
        auto *menu = new QMenu(QString::fromUtf8(def.caption), this);
        menu->setObjectName(QString::fromLatin1(def.name));
        menu->menuAction()->setObjectName(QString::fromLatin1(def.name));
        menu->menuAction()->setProperty("Tag", RoleId(def.permission));
        bar->addMenu(menu);
        m_menus << menu;
        m_menuItems << menu->menuAction();
        for (const Command &command : kCommands) {
            if (qstrcmp(command.menu, def.name) != 0)
                continue;
            QAction *action;
            if (qstrcmp(command.caption, "-") == 0) {
                action = menu->addSeparator();
            } else {
                action = menu->addAction(QString::fromUtf8(command.caption));
                if (command.opens != Opens::Nothing)
                    ConnectGuarded(action, &QAction::triggered, this, [this, &command] { runCommand(this, command); });
            }
            action->setObjectName(QString::fromLatin1(command.name));
            action->setProperty("Tag", RoleId(command.permission));
            m_menuItems << action;
        }
    }
    // The help menu ends with the list of open child windows.
    m_windowMenu = m_menus.last();
    connect(m_windowMenu, &QMenu::aboutToShow, this, &TfrmMain::fillWindowList);
}

void TfrmMain::buildToolBar()
{
    m_toolBar1 = new QToolBar(this);
    m_toolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBars::setUp(m_toolBar1);
    addToolBar(Qt::TopToolBarArea, m_toolBar1);
    for (const ButtonDef &def : kButtons) {
        if (!def.name) {
            m_toolBar1->addSeparator();
            continue;
        }
        QAction *action = ToolBars::addButton(m_toolBar1, QString::fromLatin1(def.name), QString::fromUtf8(def.caption),
                                              def.icon, RoleId(def.permission));
        if (def.runs) {
            const Command *command = commandNamed(def.runs);
            Q_ASSERT(command);
            ConnectGuarded(action, &QAction::triggered, this, [this, command] { runCommand(this, *command); });
            // The button is a menu item's: from the keyboard it is that item (Alt opens the
            // menus). A key of the caption would be a child window's command of the same name
            // (工资条 in the wage sheet), shown at the same time.
            action->setShortcut(QKeySequence());
            action->setToolTip(QStringLiteral("%1（菜单“%2”）").arg(QString::fromUtf8(def.caption), QString::fromUtf8(command->caption)));
        } else if (qstrcmp(def.name, "btnLogin") == 0) {
            ConnectGuarded(action, &QAction::triggered, this, &TfrmMain::btnLoginClick);
        } else if (qstrcmp(def.name, "btnClose") == 0) {
            connect(action, &QAction::triggered, this, &QWidget::close);
        }
        m_toolActions << action;
    }
}

void TfrmMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // The panels draw their own sunken frames.
    bar->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
    const int widths[3] = {200, 200, 50};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel;
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        m_panels[i]->setContentsMargins(4, 0, 4, 0);
        if (i < 2)
            m_panels[i]->setFixedWidth(widths[i]);
        else
            m_panels[i]->setMinimumWidth(widths[i]);
        bar->addWidget(m_panels[i], i == 2 ? 1 : 0);
    }
}

void TfrmMain::FormCreate()
{
    FormResize();
    // The grids' column layouts are this operator's on this database.
    GridLayouts::setScope(m_session.databasePath(), m_session.CurrentOperatorName());
    m_panels[0]->setText(QStringLiteral("操作员：") + m_session.CurrentOperatorName());
    m_panels[1]->setText(QStringLiteral("业务日期：") + m_session.BusinessDate().toString(QStringLiteral("yyyy-MM-dd")));
    showCompanyName();
    ApplyPermissions();
    HideSwitchedOffCommands();
}

void TfrmMain::FormResize()
{
    const QString file = AppPaths::fileInExeDir(QStringLiteral("bk.jpg"));
    QImage image;
    if (QFileInfo::exists(file))
        image.load(file);
    const QSize area = m_mdi->viewport()->size();
    if (image.isNull() || area.isEmpty()) {
        m_bkImage = QPixmap();
        m_mdi->setBackground(workspaceBrush());
        return;
    }
    m_bkImage = QPixmap::fromImage(image.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_mdi->setBackground(m_bkImage);
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mdi->viewport() && event->type() == QEvent::Resize)
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::ApplyPermissions()
{
    const bool admin = m_session.isAdministrator();
    const QList<int> granted =
        admin ? QList<int>() : Roles::granted(m_session.database(), m_session.CurrentOperatorName());
    for (const QList<QAction *> &actions : {m_menuItems, m_toolActions}) {
        QList<CommandState> states = statesOf(actions);
        Permissions::applyGrants(states, admin, granted);
        followFirstWithTag(states, Follow::Enabled);
        writeBack(actions, states);
    }
}

void TfrmMain::HideSwitchedOffCommands()
{
    const QList<int> off = Roles::switchedOff(m_session.database());
    for (const QList<QAction *> &actions : {m_menuItems, m_toolActions}) {
        QList<CommandState> states = statesOf(actions);
        Permissions::hideSwitchedOff(states, off);
        followFirstWithTag(states, Follow::Visible);
        writeBack(actions, states);
    }
    for (const char *name : kTidiedMenus) {
        QMenu *menu = findChild<QMenu *>(QString::fromLatin1(name));
        const QList<QAction *> items = menu->actions();
        QList<CommandState> states = statesOf(items);
        const bool visible = Permissions::tidyMenu(tagOf(menu->menuAction()), menu->menuAction()->isVisible(), states);
        writeBack(items, states);
        menu->menuAction()->setVisible(visible);
    }
}

QString TfrmMain::statusText(int panel) const
{
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}

// Child windows ----------------------------------------------------------------------------

QMdiSubWindow *TfrmMain::addChild(MdiChild *child)
{
    QMdiSubWindow *frame = m_mdi->addSubWindow(child);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    releaseCloseKeys(frame);
    return frame;
}

void TfrmMain::releaseCloseKeys(QMdiSubWindow *frame)
{
    QMenu *menu = frame ? frame->systemMenu() : nullptr;
    if (!menu)
        return;
    const QList<QKeySequence> closeKeys{QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (QAction *a : menu->actions()) {
        const QList<QKeySequence> keys = a->shortcuts();
        if (std::none_of(keys.begin(), keys.end(), [&](const QKeySequence &k) { return closeKeys.contains(k); }))
            continue;
        a->setShortcuts({});
        a->setText(a->text() + QStringLiteral("\t") + closeKeys.first().toString(QKeySequence::NativeText));
    }
}

MdiChild *TfrmMain::ShowChildForm(const QString &className, int showMode)
{
    const QList<QMdiSubWindow *> open = m_mdi->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *frame : open) {
        auto *child = qobject_cast<MdiChild *>(frame->widget());
        if (!child || child->formClassName().compare(className, Qt::CaseInsensitive) != 0)
            continue;
        if (showMode == kShowNormal)
            frame->showNormal();
        else
            frame->showMaximized();
        m_mdi->setActiveSubWindow(frame);
        return child;
    }
    MdiChild *child = m_forms.createChild(className);
    QMdiSubWindow *frame = addChild(child);
    if (showMode == kShowNormal)
        frame->showNormal();
    else
        frame->showMaximized();
    m_mdi->setActiveSubWindow(frame);
    return child;
}

MdiChild *TfrmMain::NewChildForm(const QString &className, const std::function<void(MdiChild *)> &setUp)
{
    MdiChild *child = m_forms.createChild(className);
    QMdiSubWindow *frame = addChild(child);
    frame->show();
    m_mdi->setActiveSubWindow(frame);
    if (setUp)
        setUp(child);
    return child;
}

int TfrmMain::ShowModalForm(const QString &className)
{
    std::unique_ptr<QDialog> dialog(m_forms.createDialog(className, this));
    const int result = ExecModal(dialog.get());
    // A dialog may have renamed the company (参数设置): the status bar shows it at once.
    showCompanyName();
    return result;
}

void TfrmMain::showCompanyName()
{
    m_panels[2]->setText(QStringLiteral("使用单位：") + SystemParams::companyName(m_session.database()));
}

void TfrmMain::closeActiveChild()
{
    if (QMdiSubWindow *frame = m_mdi->activeSubWindow()) {
        if (auto *child = qobject_cast<MdiChild *>(frame->widget()))
            child->closeWindow();
        else
            frame->close();
    }
}

bool TfrmMain::closeChildren(bool ask)
{
    const QList<QMdiSubWindow *> open = m_mdi->subWindowList(QMdiArea::CreationOrder);
    if (ask) {
        for (QMdiSubWindow *frame : open) {
            auto *child = qobject_cast<MdiChild *>(frame->widget());
            if (!child)
                continue;
            // The window asking is the one in front.
            m_mdi->setActiveSubWindow(frame);
            if (!child->mayClose())
                return false;
        }
    }
    for (QMdiSubWindow *frame : open) {
        if (auto *child = qobject_cast<MdiChild *>(frame->widget()))
            child->closeWithoutAsking();
        else
            frame->close();
    }
    return true;
}

bool TfrmMain::databaseFileStillOurs()
{
    if (!m_session.databaseReplaced())
        return true;
    // What the windows and dialogs hold came from a file that is no longer the database: none of
    // it may be saved into the new one.
    closeChildren(false);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    if (m_session.reconnect()) {
        Msg::refuse(QStringLiteral("数据库文件已被其他程序替换。打开的窗口已关闭，程序已重新连接到现在的数据库文件，"
                                   "请重新操作。"));
    } else {
        Msg::refuse(QStringLiteral("数据库文件已被其他程序替换或删除，打开的窗口已关闭，无法重新连接（%1）。")
                        .arg(m_session.lastConnectError()));
    }
    return false;
}

void TfrmMain::childActivated(QMdiSubWindow *window)
{
    // Null when the frame itself loses the focus (a dialog, another program): the active
    // child stays what it was.
    if (!window || window == m_activeChild)
        return;
    if (m_activeChild)
        if (auto *previous = qobject_cast<MdiChild *>(m_activeChild->widget()); previous && previous->hasToolBar())
            previous->toolBar()->hide();
    m_activeChild = window;
    auto *child = qobject_cast<MdiChild *>(window->widget());
    if (!child)
        return;
    child->activated();
    if (child->activatesNormal()) {
        if (window->isMaximized() || window->isMinimized())
            window->showNormal();
        return;
    }
    if (child->hasToolBar()) {
        QToolBar *bar = child->toolBar();
        if (bar->parentWidget() != this) {
            // A row of its own under the main tool bar, so that at 1024 pixels neither bar hides
            // buttons behind an overflow arrow. Only the active child's bar is shown, and a row
            // whose bars are all hidden takes no room.
            addToolBarBreak(Qt::TopToolBarArea);
            addToolBar(Qt::TopToolBarArea, bar);
        }
        bar->show();
        if (!window->isMaximized())
            window->showMaximized();
    }
}

void TfrmMain::fillWindowList()
{
    for (QAction *a : std::as_const(m_windowListActions)) {
        m_windowMenu->removeAction(a);
        delete a;
    }
    m_windowListActions.clear();
    const QList<QMdiSubWindow *> open = m_mdi->subWindowList(QMdiArea::CreationOrder);
    if (open.isEmpty())
        return;
    m_windowListActions << m_windowMenu->addSeparator();
    int number = 0;
    for (QMdiSubWindow *frame : open) {
        ++number;
        const QString caption = frame->widget() ? frame->widget()->windowTitle() : frame->windowTitle();
        QAction *a = m_windowMenu->addAction(number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(caption) : caption);
        a->setCheckable(true);
        a->setChecked(frame == m_mdi->activeSubWindow());
        QPointer<QMdiSubWindow> target = frame;
        connect(a, &QAction::triggered, this, [this, target] {
            if (target)
                m_mdi->setActiveSubWindow(target);
        });
        m_windowListActions << a;
    }
}

// Commands --------------------------------------------------------------------------------

void TfrmMain::btnLoginClick()
{
    TfrmLogin login(m_session, this);
    if (ExecModal(&login) != QDialog::Accepted)
        return;
    // A window opened by the operator before would go on with that operator's rights (a clerk
    // would see every salary in the administrator's wage window). A No keeps the old session and
    // its windows.
    if (!closeChildren(true))
        return;
    m_session.signIn(TfrmLogin::OperatorNameOf(login.operatorText()), login.businessDate());
    if (ReSignInPauseMs > 0)
        QThread::msleep(ReSignInPauseMs);
    FormCreate();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (!Msg::ask(QStringLiteral("确认要退出吗？"))) {
        event->ignore();
        return;
    }
    event->accept();
}

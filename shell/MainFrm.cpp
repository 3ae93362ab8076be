#include "shell/MainFrm.h"

#include "app/MainDM.h"
#include "shell/Application.h"
#include "shell/Login.h"
#include "shell/MdiChild.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/Permissions.h"
#include "shell/ToolBars.h"
#include "store/AppPaths.h"
#include "store/DBFun.h"
#include "store/Operators.h"
#include "store/SystemParams.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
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
#include <QUrl>
#include <memory>

int TfrmMain::ReSignInPauseMs = 2000;

namespace {

using Handler = void (TfrmMain::*)();

struct ItemDef {
    const char *name;
    const char *caption; // "-": separator
    int tag;
    Handler handler;
};

struct MenuDef {
    const char *name;
    const char *caption;
    int tag;
    std::initializer_list<ItemDef> items;
};

const MenuDef kMenus[] = {
    {"m1",
     "【日常处理】",
     0,
     {{"mnuJjData", "计件数据录入", 1001, &TfrmMain::mnuJjDataClick},
      {"mnuJjImport", "计件数据导入", 1001, &TfrmMain::mnuJjImportClick},
      {"mnuGzData", "工资数据录入", 1003, &TfrmMain::mnuGzDataClick},
      {"mnuNextMonth", "结转下月", 1005, &TfrmMain::mnuNextMonthClick}}},
    {"m2",
     "【工资报表】",
     0,
     {{"N3", "计件数据查询", 1301, &TfrmMain::N3Click},
      {"N4", "计件数据汇总", 1303, &TfrmMain::N4Click},
      {"mnuGzBar", "工资数据查询", 1305, &TfrmMain::mnuGzBarClick},
      {"mnuGzSum", "工资数据汇总", 1307, &TfrmMain::mnuGzSumClick}}},
    {"m3",
     "【初始设置】",
     1,
     {{"mnuGz", "产品规格设置", 1503, &TfrmMain::mnuGzClick},
      {"mnuGx", "计件工序设置", 1505, &TfrmMain::mnuGxClick},
      {"N13", "-", 0, nullptr},
      {"N1", "工资项目定义", 1509, &TfrmMain::N1Click},
      {"N5", "计算公式定义", 1511, &TfrmMain::N5Click},
      {"N14", "-", 0, nullptr},
      {"N18", "部门设置", 1512, &TfrmMain::N18Click},
      {"mnuUser", "员工名册", 1515, &TfrmMain::mnuUserClick}}},
    {"m4",
     "【操作员】",
     0,
     {{"N15", "操作员管理", 1701, &TfrmMain::N15Click},
      {"N16", "设定权限", 1703, &TfrmMain::N16Click},
      {"N17", "修改密码", 1705, &TfrmMain::N17Click}}},
    {"m5",
     "【系统维护】",
     0,
     {{"N19", "数据初始化", 1901, &TfrmMain::N19Click},
      {"N20", "数据备份", 1903, &TfrmMain::N20Click},
      {"N21", "数据恢复", 1905, &TfrmMain::N21Click},
      {"N6", "-", 0, nullptr},
      {"N7", "参数设置", 1907, &TfrmMain::N7Click}}},
    {"m6", "【系统帮助】", 0, {{"N8", "帮助主题", 2101, &TfrmMain::N8Click}, {"N10", "关于...", 2105, nullptr}}},
};

// The menus whose separators and own visibility follow their commands.
const char *const kTidiedMenus[] = {"m1", "m2", "m3", "m4"};

struct ButtonDef {
    const char *name; // nullptr: separator
    const char *caption;
    int tag;
    ToolIcons::Kind icon;
    Handler handler;
};

// btnGzBar and btnGzSum carry their own ids (1301, 1305), not those of the commands they run.
const ButtonDef kButtons[] = {
    {"btnJjData", "计件录入", 1001, ToolIcons::Kind::PieceEntry, &TfrmMain::mnuJjDataClick},
    {"btnGzData", "工资录入", 1003, ToolIcons::Kind::WageEntry, &TfrmMain::mnuGzDataClick},
    {nullptr, nullptr, 0, ToolIcons::Kind::Exit, nullptr},
    {"btnGzBar", "工资条", 1301, ToolIcons::Kind::PaySlip, &TfrmMain::mnuGzBarClick},
    {"btnGzRep", "发放表", 1303, ToolIcons::Kind::PaySheet, nullptr},
    {"btnGzSum", "汇总表", 1305, ToolIcons::Kind::Summary, &TfrmMain::mnuGzSumClick},
    {nullptr, nullptr, 0, ToolIcons::Kind::Exit, nullptr},
    {"btnGz", "规格设置", 1503, ToolIcons::Kind::Spec, &TfrmMain::mnuGzClick},
    {"btnGx", "工序设置", 1505, ToolIcons::Kind::Process, &TfrmMain::mnuGxClick},
    {"btnUser", "职工名册", 1515, ToolIcons::Kind::Workers, &TfrmMain::mnuUserClick},
    {nullptr, nullptr, 0, ToolIcons::Kind::Exit, nullptr},
    {"btnLogin", "重新登陆", 0, ToolIcons::Kind::Login, &TfrmMain::btnLoginClick},
    {"btnClose", "退出系统", 0, ToolIcons::Kind::Exit, nullptr},
};

// The empty workspace: a quiet blue-grey, darker towards the bottom.
QBrush workspaceBrush()
{
    QLinearGradient g(0, 0, 0, 1);
    g.setCoordinateMode(QGradient::StretchToDeviceMode);
    g.setColorAt(0, QColor(0x6F, 0x8B, 0xB0));
    g.setColorAt(1, QColor(0x3F, 0x5A, 0x80));
    return QBrush(g);
}

constexpr int kShowNormal = 1;
constexpr int kShowMaximized = 2;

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

TfrmMain::TfrmMain(TdmMain *dm, FormRegistry forms, QWidget *parent)
    : QMainWindow(parent), m_dm(dm), m_forms(std::move(forms))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(Caption());
    setWindowIcon(ToolIcons::icon(ToolIcons::Kind::PaySheet));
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
    resize(1024, 700);
    FormCreate();
}

TfrmMain::~TfrmMain()
{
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
        menu->menuAction()->setProperty("Tag", def.tag);
        bar->addMenu(menu);
        m_menus << menu;
        m_menuItems << menu->menuAction();
        for (const ItemDef &item : def.items) {
            QAction *action;
            if (qstrcmp(item.caption, "-") == 0) {
                action = menu->addSeparator();
            } else {
                action = menu->addAction(QString::fromUtf8(item.caption));
                if (item.handler) {
                    const Handler h = item.handler;
                    ConnectGuarded(action, &QAction::triggered, this, h);
                }
            }
            action->setObjectName(QString::fromLatin1(item.name));
            action->setProperty("Tag", item.tag);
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
                                              def.icon, def.tag);
        if (def.handler) {
            const Handler h = def.handler;
            ConnectGuarded(action, &QAction::triggered, this, h);
        }
        m_toolActions << action;
    }
    QAction *close = m_toolActions.last();
    connect(close, &QAction::triggered, this, &QWidget::close);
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
    m_panels[0]->setText(QStringLiteral("操作员：") + m_dm->CurrentOperatorName);
    m_panels[1]->setText(QStringLiteral("业务日期：") + m_dm->BusinessDate.toString(QStringLiteral("yyyy-MM-dd")));
    m_panels[2]->setText(QStringLiteral("使用单位：") + SystemParams::companyName(m_dm->conZt()));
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
    const QString name = m_dm->CurrentOperatorName;
    const bool admin = IsAdministrator(name);
    const QList<int> granted = admin ? QList<int>() : Roles::granted(m_dm->conZt(), name);
    for (const QList<QAction *> &actions : {m_menuItems, m_toolActions}) {
        QList<CommandState> states = statesOf(actions);
        Permissions::applyGrants(states, admin, granted);
        followFirstWithTag(states, Follow::Enabled);
        writeBack(actions, states);
    }
}

void TfrmMain::HideSwitchedOffCommands()
{
    const QList<int> off = Roles::switchedOff(m_dm->conZt());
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
    return frame;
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
    return ExecModal(dialog.get());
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

void TfrmMain::mnuJjDataClick()
{
    NewChildForm(QStringLiteral("TfrmJjData"), [](MdiChild *c) {
        c->setQueryMode(0);
        c->setWindowTitle(QStringLiteral("计件数据录入"));
        c->RunQuery();
    });
}

void TfrmMain::mnuJjImportClick()
{
    ShowModalForm(QStringLiteral("TfrmJjImport"));
}

void TfrmMain::mnuGzDataClick()
{
    NewChildForm(QStringLiteral("TfrmGzData"), [](MdiChild *c) {
        c->setQueryMode(0);
        c->setWindowTitle(QStringLiteral("工资数据录入"));
    });
}

void TfrmMain::mnuNextMonthClick()
{
    ShowModalForm(QStringLiteral("TfrmJzNext"));
}

void TfrmMain::N3Click()
{
    // Query mode hides the add, modify and delete commands of the register.
    NewChildForm(QStringLiteral("TfrmJjData"), [](MdiChild *c) {
        c->setQueryMode(1);
        c->setWindowTitle(QStringLiteral("计件数据查询"));
        c->RunQuery();
    });
}

void TfrmMain::N4Click()
{
    NewChildForm(QStringLiteral("TfrmJjDataSum"));
}

void TfrmMain::mnuGzBarClick()
{
    // Query mode hides calculate and regenerate and makes the sheet read-only.
    NewChildForm(QStringLiteral("TfrmGzData"), [](MdiChild *c) {
        c->setQueryMode(1);
        c->setWindowTitle(QStringLiteral("工资数据查询"));
    });
}

void TfrmMain::mnuGzSumClick()
{
    ShowChildForm(QStringLiteral("TfrmGzSum"), kShowMaximized);
}

void TfrmMain::mnuGzClick()
{
    ShowChildForm(QStringLiteral("TfrmJjgz"), kShowNormal);
}

void TfrmMain::mnuGxClick()
{
    ShowChildForm(QStringLiteral("TfrmJjgx"), kShowMaximized);
}

void TfrmMain::N1Click()
{
    ShowModalForm(QStringLiteral("TfrmGzxm"));
}

void TfrmMain::N5Click()
{
    ShowChildForm(QStringLiteral("TfrmGzgs"), kShowMaximized);
}

void TfrmMain::N18Click()
{
    ShowChildForm(QStringLiteral("TfrmDepart"), kShowNormal);
}

void TfrmMain::mnuUserClick()
{
    ShowChildForm(QStringLiteral("TfrmWorker"), kShowMaximized);
}

void TfrmMain::N15Click()
{
    ShowModalForm(QStringLiteral("TfrmOperator"));
}

void TfrmMain::N16Click()
{
    ShowModalForm(QStringLiteral("TfrmOperatorRole"));
}

void TfrmMain::N17Click()
{
    ShowModalForm(QStringLiteral("TfrmOperatorPwd"));
}

void TfrmMain::N19Click()
{
    ShowModalForm(QStringLiteral("TfrmInit"));
}

void TfrmMain::N20Click()
{
    ShowModalForm(QStringLiteral("TfrmBackup"));
}

void TfrmMain::N21Click()
{
    ShowModalForm(QStringLiteral("TfrmRestore"));
}

void TfrmMain::N7Click()
{
    ShowModalForm(QStringLiteral("TfrmParams"));
}

void TfrmMain::N8Click()
{
    // What the desktop makes of a missing file or a missing viewer is its own business.
    QDesktopServices::openUrl(QUrl::fromLocalFile(AppPaths::fileInExeDir(QStringLiteral("工资管理系统说明书.doc"))));
}

void TfrmMain::btnLoginClick()
{
    TfrmLogin login(m_dm->conZt(), this);
    if (ExecModal(&login) != QDialog::Accepted)
        return;
    m_dm->CurrentOperatorName = TfrmLogin::OperatorNameOf(login.operatorText());
    m_dm->BusinessDate = login.businessDate();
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

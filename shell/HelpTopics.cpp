/*
 * Maps each window to its section of the manual and handles F1 for the whole application. A table
 * pairs window class names with "file#anchor" topics. A widget's topic is found by climbing its
 * parents and, at each one, trying its class and then its base classes, with the main window
 * deferring to its active child window; index.md is the fallback. F1Filter, installed once on the
 * application, turns F1 or Shift+F1 into TfrmHelp::ShowManual at that topic, except plain F1 in
 * the windows of kOwnF1. The manual's file is looked for in AppPaths' installed places unless
 * setManualPlaces overrides them, and anchorOf is the heading-to-anchor rule the help browser uses
 * too.
 */
#include "shell/HelpTopics.h"

#include "shell/Application.h"
#include "shell/HelpBrowser.h"
#include "shell/MainFrm.h"
#include "store/AppPaths.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPointer>

namespace {

struct Topic {
    const char *windowClass;
    const char *topic;
};

// One row per window. A class not listed here takes the topic of the window that opened it.
const Topic kTopics[] = {
    // Start, main window and shared dialogs.
    {"TfrmMain", "01-start.md#主窗口"},
    {"TfrmLogin", "01-start.md#登录"},
    {"TfrmNewDb", "01-start.md#第一次启动"},
    {"TfrmParams", "01-start.md#参数设置"},
    {"TfrmSetup", "01-start.md#表格打印和导出"},
    {"TfrmInput", "01-start.md#表格打印和导出"},
    {"TfrmAbout", "01-start.md#帮助和关于"},
    {"TfrmHelp", "01-start.md#帮助和关于"},
    // Master data.
    {"TfrmDepart", "02-masterdata.md#部门设置"},
    {"TfrmJjgz", "02-masterdata.md#产品规格设置"},
    {"TfrmJjgxDef", "02-masterdata.md#常用工序设置"},
    {"TfrmDefectReason", "02-masterdata.md#次品原因"},
    {"TfrmJjgx", "02-masterdata.md#计件工序设置"},
    {"TfrmJjgxMdy", "02-masterdata.md#增加和修改工序"},
    {"TfrmWorker", "02-masterdata.md#员工名册"},
    {"TfrmTeam", "02-masterdata.md#班组设置"},
    {"TfrmTeamMdy", "02-masterdata.md#班组设置"},
    {"TfrmWorkerMdy", "02-masterdata.md#增加和修改员工"},
    {"TfrmSelWorker", "02-masterdata.md#选择窗口"},
    {"TfrmSelGz", "02-masterdata.md#选择窗口"},
    {"TfrmSelGx", "02-masterdata.md#选择窗口"},
    {"TfrmSelBm", "02-masterdata.md#选择窗口"},
    {"TfrmSelGxDef", "02-masterdata.md#选择窗口"},
    // Piece-work.
    {"TfrmJjData", "03-piecework.md#计件数据录入和查询"},
    {"TfrmJjDataMdy", "03-piecework.md#录入一条计件数据"},
    {"TfrmJjDataSum", "03-piecework.md#计件数据汇总"},
    {"TfrmJjImport", "03-piecework.md#计件数据导入"},
    {"TfrmReprice", "03-piecework.md#工价调整"},
    {"TfrmScan", "14-scanning.md#扫码录入"},
    {"TfrmPriceHistory", "02-masterdata.md#工价表"},
    // Wage items and formulas.
    {"TfrmGzxm", "04-formulas.md#工资项目定义"},
    {"TfrmGzxmMdy", "04-formulas.md#工资项目定义"},
    {"TfrmGzgs", "04-formulas.md#计算公式定义"},
    {"TfrmGzgsMdy", "04-formulas.md#编辑一个公式"},
    {"TfrmTaxRate", "04-formulas.md#个人所得税税率表"},
    {"TfrmGzcs", "04-formulas.md#工资参数"},
    {"TfrmGzcsMdy", "04-formulas.md#工资参数"},
    // The month.
    {"TfrmGzData", "05-month.md#工资数据录入和查询"},
    {"TfrmGzSum", "05-month.md#工资数据汇总"},
    {"TfrmJzNext", "05-month.md#结转下月"},
    {"TfrmGzyf", "05-month.md#工资月份结账"},
    {"TfrmYhdf", "05-month.md#银行代发文件"},
    {"TfrmYhdfLayout", "05-month.md#代发文件格式"},
    {"TfrmGzBarFormat", "09-template.md#工资条格式"},
    {"TfrmZdgz", "05-month.md#最低工资检查"},
    {"TfrmSckb", "12-dashboard.md#生产看板"},
    {"TfrmScd", "13-orders.md#生产单"},
    {"TfrmScdMdy", "13-orders.md#生产单"},
    {"TfrmScjd", "13-orders.md#生产进度"},
    // Income tax.
    {"TfrmGssb", "11-tax.md#个税申报文件"},
    {"TfrmGssbMap", "11-tax.md#项目对应"},
    {"TfrmNdns", "11-tax.md#年度收入纳税明细"},
    // Operators.
    {"TfrmOperator", "06-operators.md#操作员管理"},
    {"TfrmOperatorAdd", "06-operators.md#操作员管理"},
    {"TfrmOperatorRole", "06-operators.md#设定权限"},
    {"TfrmOperatorPwd", "06-operators.md#修改密码"},
    // Maintenance.
    {"TfrmBackup", "07-maintenance.md#数据备份"},
    {"TfrmRestore", "07-maintenance.md#数据恢复"},
    {"TfrmInit", "07-maintenance.md#数据初始化"},
    {"TfrmOpLog", "07-maintenance.md#操作日志"},
};

// Only the most derived class is compared. Shift+F1 opens the manual even in these windows.
const char *const kOwnF1[] = {"TfrmSelWorker", "TfrmSelGz"};

// Empty means the default installed places are used.
QStringList g_places;

// The class and its base classes, most derived first: a window without a row of its own
// takes that of its base (a stand-in for a window, a further kind of picker).
QStringList classChain(const QObject *object)
{
    QStringList names;
    // The object's class first, then each base up to the root of the meta-object chain.
    for (const QMetaObject *m = object->metaObject(); m; m = m->superClass())
        names << QString::fromLatin1(m->className());
    return names;
}

QString topicOfObject(const QObject *object)
{
    // The first class in that chain with a row gives the topic; empty when none has one.
    for (const QString &name : classChain(object)) {
        const QString topic = HelpTopics::topicForClass(name);
        if (!topic.isEmpty())
            return topic;
    }
    return {};
}

class F1Filter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Installed on the application, the filter sees every event of every object; returning
        // false lets the event go on as usual.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_F1)
            return false;
        const auto *widget = static_cast<QWidget *>(watched);
        // The keypad flag is ignored, so only the presence of Shift or other modifiers counts.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier && mods != Qt::ShiftModifier)
            return false;
        if (mods == Qt::NoModifier && HelpTopics::keepsF1(widget->window()))
            return false;
        const QString topic = HelpTopics::topicForWidget(widget);
        // The manual opens beside the window the key was pressed in; a failure to open it is
        // said in a message, never thrown at the event loop.
        QWidget *from = const_cast<QWidget *>(widget);
        Guarded([from, topic] { TfrmHelp::ShowManual(from, topic); });
        // The key is consumed, so the focused widget never sees this F1.
        return true;
    }
};

} // namespace

namespace HelpTopics {

QString topicForClass(const QString &className)
{
    // A linear, case-sensitive comparison of class names.
    for (const Topic &t : kTopics)
        if (className == QLatin1String(t.windowClass))
            return QString::fromUtf8(t.topic);
    return {};
}

QString topicForWidget(const QWidget *widget)
{
    // A window without a topic of its own takes the first topic found among its parents.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        // Inside the main window but in no child: the active child is the one meant.
        if (const auto *main = qobject_cast<const TfrmMain *>(w)) {
            if (const QMdiSubWindow *active = main->mdiArea()->activeSubWindow(); active && active->widget())
                if (const QString topic = topicOfObject(active->widget()); !topic.isEmpty())
                    return topic;
            return topicForClass(QStringLiteral("TfrmMain"));
        }
        if (const QString topic = topicOfObject(w); !topic.isEmpty())
            return topic;
    }
    return QStringLiteral("index.md");
}

// Every row in table order, as class name and topic.
QList<QPair<QString, QString>> allTopics()
{
    QList<QPair<QString, QString>> all;
    for (const Topic &t : kTopics)
        all.append({QString::fromLatin1(t.windowClass), QString::fromUtf8(t.topic)});
    return all;
}

bool keepsF1(const QWidget *window)
{
    // Null means no window, so F1 is never kept.
    if (!window)
        return false;
    const QStringList chain = classChain(window);
    for (const char *name : kOwnF1)
        if (chain.first() == QLatin1String(name))
            return true;
    return false;
}

QString anchorOf(const QString &heading)
{
    QString anchor;
    // Lowercased; spaces become '-', letters, digits, '_' and '-' stay, everything else is
    // dropped. Example: "Step 2: Pay (Net)" gives "step-2-pay-net"; full-width punctuation is
    // dropped too.
    for (const QChar c : heading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-'))
            anchor += c;
        else if (c == QLatin1Char(' '))
            anchor += QLatin1Char('-');
    }
    return anchor;
}

QStringList manualPlaces()
{
    // Places set through setManualPlaces take precedence over the installed ones.
    if (!g_places.isEmpty())
        return g_places;
    return AppPaths::installedPlaces(QStringLiteral("manual/index.md"));
}

QString manualIndex()
{
    // Places are tried in order, and the first existing file wins.
    for (const QString &place : manualPlaces())
        if (QFileInfo(place).isFile())
            return place;
    return {};
}

void setManualPlaces(const QStringList &places)
{
    // An empty list brings back the default places.
    g_places = places;
}

void installF1(QObject *application)
{
    // Static so that a second call does nothing while the filter lives; the filter is parented to
    // the application and is deleted with it.
    static QPointer<F1Filter> filter;
    if (filter)
        return;
    filter = new F1Filter(application);
    application->installEventFilter(filter);
}

} // namespace HelpTopics

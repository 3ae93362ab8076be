#include "shell/Forms.h"

#include "app/MainDM.h"
#include "masterdata/Depart.h"
#include "masterdata/Jjgx.h"
#include "masterdata/Jjgz.h"
#include "masterdata/Worker.h"
#include "shell/FormRegistry.h"
#include "shell/Operator.h"
#include "shell/OperatorPwd.h"
#include "shell/OperatorRole.h"
#include "shell/Params.h"
#include "shell/PlaceholderChild.h"
#include "shell/PlaceholderDialog.h"

namespace {

// Names are Latin-1 class names and captions are UTF-8 Chinese titles. Both are turned into
// QStrings and captured by value, so the factory does not depend on the char pointers.
void standInChild(const char *className, const char *caption, PlaceholderChild::Kind kind)
{
    const QString name = QString::fromLatin1(className);
    const QString title = QString::fromUtf8(caption);
    RegisterChildForm(name, [name, title, kind] { return new PlaceholderChild(name, title, kind); });
}

void standInDialog(const char *className, const char *caption)
{
    const QString name = QString::fromLatin1(className);
    const QString title = QString::fromUtf8(caption);
    RegisterDialog(name,
                   [name, title](QWidget *parent) { return new PlaceholderDialog(name, title, parent); });
}

} // namespace

void RegisterForms()
{
    // The static flag turns every call after the first into a no-op, so the factories are
    // registered only once.
    static bool done = false;
    if (done)
        return;
    done = true;

    // Child windows not delivered yet.
    standInChild("TfrmJjData", "计件数据录入", PlaceholderChild::Maximised);
    standInChild("TfrmGzData", "工资数据录入", PlaceholderChild::Maximised);
    standInChild("TfrmJjDataSum", "计件数据汇总", PlaceholderChild::Maximised);
    standInChild("TfrmGzSum", "工资数据汇总", PlaceholderChild::Maximised);
    standInChild("TfrmGzgs", "计算公式定义", PlaceholderChild::Maximised);

    // Master data.
    RegisterChildForm(QStringLiteral("TfrmDepart"), [] { return new TfrmDepart(dmMain->conZt()); });
    RegisterChildForm(QStringLiteral("TfrmJjgz"), [] { return new TfrmJjgz(dmMain->conZt()); });
    RegisterChildForm(QStringLiteral("TfrmJjgx"), [] { return new TfrmJjgx(dmMain->conZt()); });
    RegisterChildForm(QStringLiteral("TfrmWorker"), [] { return new TfrmWorker(dmMain->conZt()); });

    // Dialogs not delivered yet.
    standInDialog("TfrmJzNext", "结转下月");
    standInDialog("TfrmGzxm", "工资项目定义");
    standInDialog("TfrmInit", "数据初始化");
    standInDialog("TfrmBackup", "数据备份");
    standInDialog("TfrmRestore", "数据恢复");

    RegisterDialog(QStringLiteral("TfrmOperator"),
                   [](QWidget *parent) { return new TfrmOperator(dmMain->conZt(), parent); });
    RegisterDialog(QStringLiteral("TfrmOperatorRole"),
                   [](QWidget *parent) { return new TfrmOperatorRole(dmMain->conZt(), parent); });
    // The operator name is read when the dialog is created, so it names whoever is signed in at
    // that moment.
    RegisterDialog(QStringLiteral("TfrmOperatorPwd"), [](QWidget *parent) {
        return new TfrmOperatorPwd(dmMain->conZt(), dmMain->CurrentOperatorName, parent);
    });
    RegisterDialog(QStringLiteral("TfrmParams"),
                   [](QWidget *parent) { return new TfrmParams(dmMain->conZt(), parent); });
}

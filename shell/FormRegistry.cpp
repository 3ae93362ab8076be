#include "shell/FormRegistry.h"

#include "shell/MdiChild.h"
#include "store/AppError.h"

#include <QDialog>
#include <QHash>

namespace {

QHash<QString, ChildFactory> &children()
{
    static QHash<QString, ChildFactory> map;
    return map;
}

QHash<QString, DialogFactory> &dialogs()
{
    static QHash<QString, DialogFactory> map;
    return map;
}

QString key(const QString &className)
{
    return className.toLower();
}

} // namespace

void RegisterChildForm(const QString &className, ChildFactory factory)
{
    children().insert(key(className), std::move(factory));
}

void RegisterDialog(const QString &className, DialogFactory factory)
{
    dialogs().insert(key(className), std::move(factory));
}

bool IsChildFormRegistered(const QString &className)
{
    return children().contains(key(className));
}

bool IsDialogRegistered(const QString &className)
{
    return dialogs().contains(key(className));
}

MdiChild *CreateChildForm(const QString &className)
{
    const auto it = children().constFind(key(className));
    if (it == children().constEnd())
        throw AppError(QStringLiteral("窗口类未注册：") + className);
    return it.value()();
}

QDialog *CreateDialog(const QString &className, QWidget *parent)
{
    const auto it = dialogs().constFind(key(className));
    if (it == dialogs().constEnd())
        throw AppError(QStringLiteral("窗口类未注册：") + className);
    return it.value()(parent);
}

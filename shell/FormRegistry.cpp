/*
 * Keeps two name-to-factory tables, one for MDI children and one for dialogs, keyed by the
 * lower-cased class name. The create methods look up a factory and call it, so each call builds a
 * new window.
 */
#include "shell/FormRegistry.h"

#include "shell/MdiChild.h"
#include "store/AppError.h"

#include <QDialog>

namespace {

QString key(const QString &className)
{
    // Lower-casing the name means "TfrmDepart" and "tfrmdepart" reach the same entry.
    return className.toLower();
}

} // namespace

void FormRegistry::addChild(const QString &className, ChildFactory factory)
{
    // QHash::insert replaces an earlier factory under the same key.
    m_children.insert(key(className), std::move(factory));
}

void FormRegistry::addDialog(const QString &className, DialogFactory factory)
{
    m_dialogs.insert(key(className), std::move(factory));
}

bool FormRegistry::hasChild(const QString &className) const
{
    return m_children.contains(key(className));
}

bool FormRegistry::hasDialog(const QString &className) const
{
    return m_dialogs.contains(key(className));
}

MdiChild *FormRegistry::createChild(const QString &className) const
{
    const auto it = m_children.constFind(key(className));
    // An unknown name throws AppError carrying the name as it was asked for.
    if (it == m_children.constEnd())
        throw AppError(QStringLiteral("窗口类未注册：") + className);
    // The factory runs on every call, so each call returns a separate window.
    return it.value()();
}

QDialog *FormRegistry::createDialog(const QString &className, QWidget *parent) const
{
    const auto it = m_dialogs.constFind(key(className));
    if (it == m_dialogs.constEnd())
        throw AppError(QStringLiteral("窗口类未注册：") + className);
    return it.value()(parent);
}

#pragma once

#include <QHash>
#include <QString>
#include <functional>

class MdiChild;
class QDialog;
class QWidget;

// The windows the main window opens, by class name. The application's wiring (app/Forms.cpp)
// fills one registry with a factory per window, each capturing the data module it works on;
// the main window only ever opens windows by name through it:
//
//   forms.addChild("TfrmDepart", [&dm] { return new TfrmDepart(dm.conZt()); });
//   forms.addDialog("TfrmBackup", [&dm](QWidget *parent) { return new TfrmBackup(dm, parent); });
//
// Adding a name again replaces the earlier factory (tests use this for stand-ins of their
// own). Names are compared without regard to letter case.
using ChildFactory = std::function<MdiChild *()>;
using DialogFactory = std::function<QDialog *(QWidget *parent)>;

class FormRegistry {
public:
    void addChild(const QString &className, ChildFactory factory);
    void addDialog(const QString &className, DialogFactory factory);

    bool hasChild(const QString &className) const;
    bool hasDialog(const QString &className) const;

    // A new instance; throws AppError for a name nobody registered.
    MdiChild *createChild(const QString &className) const;
    QDialog *createDialog(const QString &className, QWidget *parent) const;

private:
    QHash<QString, ChildFactory> m_children;
    QHash<QString, DialogFactory> m_dialogs;
};

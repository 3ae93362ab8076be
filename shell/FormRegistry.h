#pragma once

#include <QString>
#include <functional>

class MdiChild;
class QDialog;
class QWidget;

// The windows the main window opens, by class name. Each window registers a factory once
// (see RegisterForms in shell/Forms.cpp); the main window never names the classes itself,
// so a stand-in can be replaced by the real window without touching the main window:
//
//   RegisterChildForm("TfrmDepart", [] { return new TfrmDepart; });
//   RegisterDialog("TfrmBackup", [](QWidget *parent) { return new TfrmBackup(parent); });
//
// Registering a name again replaces the earlier factory (tests use this for stand-ins of
// their own). Names are compared without regard to letter case.
using ChildFactory = std::function<MdiChild *()>;
using DialogFactory = std::function<QDialog *(QWidget *parent)>;

void RegisterChildForm(const QString &className, ChildFactory factory);
void RegisterDialog(const QString &className, DialogFactory factory);

bool IsChildFormRegistered(const QString &className);
bool IsDialogRegistered(const QString &className);

// A new instance; throws AppError for a name nobody registered.
MdiChild *CreateChildForm(const QString &className);
QDialog *CreateDialog(const QString &className, QWidget *parent);

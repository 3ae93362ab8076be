#include "app/Forms.h"

#include "app/MainDM.h"
#include "maintenance/Backup.h"
#include "maintenance/Init.h"
#include "maintenance/Restore.h"
#include "masterdata/Depart.h"
#include "masterdata/Jjgx.h"
#include "masterdata/Jjgz.h"
#include "masterdata/Worker.h"
#include "piecework/JjData.h"
#include "piecework/JjDataSum.h"
#include "piecework/JjImport.h"
#include "shell/Operator.h"
#include "shell/OperatorPwd.h"
#include "shell/OperatorRole.h"
#include "shell/Params.h"
#include "wages/GzData.h"
#include "wages/GzSum.h"
#include "wages/Gzgs.h"
#include "wages/Gzxm.h"
#include "wages/JzNext.h"

FormRegistry AppForms(TdmMain &dm)
{
    FormRegistry forms;
    TdmMain *d = &dm;

    // Daily work and reports.
    forms.addChild(QStringLiteral("TfrmJjData"), [d] { return new TfrmJjData(*d); });
    forms.addChild(QStringLiteral("TfrmJjDataSum"), [d] { return new TfrmJjDataSum(d->conZt()); });
    forms.addDialog(QStringLiteral("TfrmJjImport"), [d](QWidget *parent) { return new TfrmJjImport(*d, parent); });
    forms.addChild(QStringLiteral("TfrmGzData"), [d] {
        return new TfrmGzData(d->conZt(), d->BusinessDate, [d] { return d->CurrentOperatorName; });
    });
    forms.addChild(QStringLiteral("TfrmGzSum"), [d] { return new TfrmGzSum(d->conZt(), d->BusinessDate); });
    forms.addDialog(QStringLiteral("TfrmJzNext"),
                    [d](QWidget *parent) { return new TfrmJzNext(d->conZt(), d->BusinessDate, parent); });

    // Master data and wage set-up.
    forms.addChild(QStringLiteral("TfrmDepart"), [d] { return new TfrmDepart(d->conZt()); });
    forms.addChild(QStringLiteral("TfrmJjgz"), [d] { return new TfrmJjgz(d->conZt()); });
    forms.addChild(QStringLiteral("TfrmJjgx"), [d] { return new TfrmJjgx(d->conZt()); });
    forms.addChild(QStringLiteral("TfrmWorker"), [d] { return new TfrmWorker(d->conZt()); });
    forms.addDialog(QStringLiteral("TfrmGzxm"), [d](QWidget *parent) { return new TfrmGzxm(d->conZt(), parent); });
    forms.addChild(QStringLiteral("TfrmGzgs"), [d] { return new TfrmGzgs(d->conZt()); });

    // Operators and parameters.
    forms.addDialog(QStringLiteral("TfrmOperator"),
                    [d](QWidget *parent) { return new TfrmOperator(d->conZt(), parent); });
    forms.addDialog(QStringLiteral("TfrmOperatorRole"),
                    [d](QWidget *parent) { return new TfrmOperatorRole(d->conZt(), parent); });
    forms.addDialog(QStringLiteral("TfrmOperatorPwd"),
                    [d](QWidget *parent) { return new TfrmOperatorPwd(d->conZt(), d->CurrentOperatorName, parent); });
    forms.addDialog(QStringLiteral("TfrmParams"), [d](QWidget *parent) { return new TfrmParams(d->conZt(), parent); });

    // Maintenance.
    forms.addDialog(QStringLiteral("TfrmInit"), [d](QWidget *parent) { return new TfrmInit(d->conZt(), parent); });
    forms.addDialog(QStringLiteral("TfrmBackup"), [d](QWidget *parent) { return new TfrmBackup(*d, parent); });
    forms.addDialog(QStringLiteral("TfrmRestore"), [d](QWidget *parent) { return new TfrmRestore(*d, parent); });
    return forms;
}

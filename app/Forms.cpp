/*
 * Builds the registry that maps each window's name to a factory constructing it with the shared
 * session. Child windows go through `addChild` with no parent, and dialogs through `addDialog`
 * with the parent they are given. A few factories also connect a window's signal, to a statement
 * preview, team cards, or a filtered piece-work register. Every factory captures the session by
 * reference, so the session must outlive the registry and every window it builds.
 */
#include "app/Forms.h"

#include "maintenance/Backup.h"
#include "maintenance/Init.h"
#include "maintenance/OpLog.h"
#include "maintenance/Restore.h"
#include "masterdata/DefectReason.h"
#include "masterdata/Depart.h"
#include "masterdata/Jjgx.h"
#include "masterdata/Jjgz.h"
#include "masterdata/Team.h"
#include "masterdata/Worker.h"
#include "piecework/FilterPanel.h"
#include "piecework/JjData.h"
#include "piecework/JjDataSum.h"
#include "piecework/JjImport.h"
#include "piecework/PieceworkNames.h"
#include "reports/Sckb.h"
#include "piecework/Reprice.h"
#include "piecework/Scd.h"
#include "piecework/Scan.h"
#include "piecework/TicketPrint.h"
#include "reports/StatementPreview.h"
#include "shell/About.h"
#include "shell/Application.h"
#include "shell/MainFrm.h"
#include "shell/Operator.h"
#include "shell/OperatorPwd.h"
#include "shell/OperatorRole.h"
#include "shell/Params.h"
#include "store/Session.h"
#include "wages/GzBarFormat.h"
#include "wages/GzData.h"
#include "wages/GzSum.h"
#include "wages/Gzcs.h"
#include "wages/Gssb.h"
#include "wages/Gzgs.h"
#include "wages/Gzxm.h"
#include "wages/Gzyf.h"
#include "wages/JzNext.h"
#include "wages/Ndns.h"
#include "wages/TaxRate.h"
#include "wages/Yhdf.h"
#include "wages/Zdgz.h"

namespace {

// A window registered under its class name, built with the session.
template <class Form>
void child(FormRegistry &forms, Session &session)
{
    // The key is the class name from Qt's meta-object. Registering `TfrmJjgz`, for example, files
    // it under `TfrmJjgz`, the name a command asks for.
    forms.addChild(QString::fromLatin1(Form::staticMetaObject.className()), [&session] { return new Form(session); });
}

// A window whose 对账单 command asks for the statement preview (statementRequested).
template <class Form>
void childWithStatement(FormRegistry &forms, Session &session)
{
    forms.addChild(QString::fromLatin1(Form::staticMetaObject.className()), [&session] {
        auto *form = new Form(session);
        // The handler captures the new window itself, which becomes the owner of the preview of
        // the requested worker and month.
        ConnectGuarded(form, &Form::statementRequested, form,
                       [form, &session](const QString &wkcode, const WageMonth &month) {
                           PreviewWorkerStatement(form, session, wkcode, month);
                       });
        return form;
    });
}

// The register of the records behind a chart's bar: a further 计件数据查询 window of the main
// window the chart is in, filtered to the bar.
void openRegister(QWidget *from, Session &session, const PieceworkFilter &filter)
{
    // The chart's top-level window must be the main window. Otherwise no register is opened.
    auto *main = qobject_cast<TfrmMain *>(from->window());
    if (!main)
        return;
    // The new child is configured in the callback. The filter is captured by value, so it stays
    // valid however long the chart lives.
    main->NewChildForm(QStringLiteral("TfrmJjData"), [&session, filter](MdiChild *c) {
        auto *r = qobject_cast<TfrmJjData *>(c);
        if (!r)
            return;
        // Query mode 1 with its own title makes the window a query rather than an entry window.
        r->setQueryMode(1);
        r->setWindowTitle(QStringLiteral("计件数据查询"));
        // Names are loaded fresh from the session's database so the filter panel can show the
        // bar's codes, and the query runs at once.
        r->filters()->setFilter(filter, PieceworkNames::load(session.database()));
        r->RunQuery();
    });
}

// Dialogs differ from children only in receiving a parent widget at construction.
template <class Dialog>
void dialog(FormRegistry &forms, Session &session)
{
    forms.addDialog(QString::fromLatin1(Dialog::staticMetaObject.className()),
                    [&session](QWidget *parent) { return new Dialog(session, parent); });
}

} // namespace

FormRegistry AppForms(Session &session)
{
    FormRegistry forms;

    // Daily work and reports.
    childWithStatement<TfrmJjData>(forms, session);
    child<TfrmJjDataSum>(forms, session);
    dialog<TfrmJjImport>(forms, session);
    dialog<TfrmReprice>(forms, session);
    child<TfrmScd>(forms, session);
    child<TfrmScan>(forms, session);
    childWithStatement<TfrmGzData>(forms, session);
    child<TfrmGzSum>(forms, session);
    dialog<TfrmJzNext>(forms, session);
    dialog<TfrmGzyf>(forms, session);
    dialog<TfrmYhdf>(forms, session);
    dialog<TfrmGzBarFormat>(forms, session);
    child<TfrmZdgz>(forms, session);
    dialog<TfrmGssb>(forms, session);
    child<TfrmNdns>(forms, session);
    // Registered by hand under a literal name because its factory must connect
    // `registerRequested`. A chart's bar then opens the register of its records.
    forms.addChild(QStringLiteral("TfrmSckb"), [&session] {
        auto *form = new TfrmSckb(session);
        ConnectGuarded(form, &TfrmSckb::registerRequested, form,
                       [form, &session](const PieceworkFilter &filter) { openRegister(form, session, filter); });
        return form;
    });

    // Master data and wage set-up.
    child<TfrmDepart>(forms, session);
    child<TfrmJjgz>(forms, session);
    child<TfrmJjgx>(forms, session);
    child<TfrmDefectReason>(forms, session);
    child<TfrmWorker>(forms, session);
    // The team dialog's card request is answered with a preview of the selected team codes. That
    // preview needs only the database, not the whole session.
    forms.addDialog(QStringLiteral("TfrmTeam"), [&session](QWidget *parent) {
        auto *form = new TfrmTeam(session, parent);
        ConnectGuarded(form, &TfrmTeam::cardsRequested, form, [form, &session](const QStringList &tmcodes) {
            PreviewTeamCards(form, session.database(), tmcodes);
        });
        return form;
    });
    dialog<TfrmGzxm>(forms, session);
    child<TfrmGzgs>(forms, session);
    dialog<TfrmTaxRate>(forms, session);
    dialog<TfrmGzcs>(forms, session);

    // Operators and parameters.
    dialog<TfrmOperator>(forms, session);
    dialog<TfrmOperatorRole>(forms, session);
    dialog<TfrmOperatorPwd>(forms, session);
    dialog<TfrmParams>(forms, session);
    dialog<TfrmAbout>(forms, session);

    // Maintenance.
    dialog<TfrmInit>(forms, session);
    dialog<TfrmBackup>(forms, session);
    dialog<TfrmRestore>(forms, session);
    child<TfrmOpLog>(forms, session);
    // The registry is returned by value. Its factories still refer to the session passed in.
    return forms;
}

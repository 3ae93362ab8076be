/*
 * Asks for a backup archive and replaces the current data with it, showing progress in the dialog.
 * btnYesClick opens the file dialog in the folder the backup settings name, checks the file
 * exists, and asks for confirmation with No as the default answer. It then calls
 * RestoreArchive::run under a BusyGuard, whose flag m_busy makes reject ignore Cancel and Escape
 * until the run ends. The result is one of three messages: the AppError's text, a note that
 * nothing changed, or completion.
 */
#include "maintenance/Restore.h"

#include "maintenance/BackupArchive.h"
#include "maintenance/MaintenanceParts.h"
#include "maintenance/RestoreArchive.h"
#include "shell/Application.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/MyFun.h"
#include "store/Session.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

TfrmRestore::TfrmRestore(Session &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("frmRestore"));
    setWindowTitle(QStringLiteral("数据恢复"));

    QFrame *notes = MaintenanceParts::notesPanel({QStringLiteral("恢复数据之前要慎重！"),
                                                  QStringLiteral("恢复数据后，系统当前的数据将被取代"),
                                                  QStringLiteral("恢复数据时，应选择最后一次生成的最新备份文件")},
                                                 MaintenanceParts::Tone::Warning);
    // Kept as a member because the progress callback in btnYesClick writes to it during the
    // restore.
    ProgressBar1 = MaintenanceParts::progressBar();
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->addWidget(new QLabel(QStringLiteral("恢复进度")), 0, 0);
    fields->addWidget(ProgressBar1, 0, 1);
    fields->setColumnStretch(1, 1);

    QHBoxLayout *buttons = MaintenanceParts::buttonRow(&btnYes, QStringLiteral("恢复(&R)"), &btnCancel);

    MaintenanceParts::layOut(this, notes, fields, buttons);
    btnYes->setFocus();

    ConnectGuarded(btnYes, &QPushButton::clicked, this, &TfrmRestore::btnYesClick);
    // Cancel goes through the overridden reject, so it is ignored while a restore runs.
    connect(btnCancel, &QPushButton::clicked, this, &TfrmRestore::reject);
}

QString TfrmRestore::databaseFile() const
{
    // An empty path in the session falls back to the application's default database file.
    return m_session.databasePath().isEmpty() ? AppPaths::databaseFile() : m_session.databasePath();
}

void TfrmRestore::reject()
{
    if (!m_busy)
        QDialog::reject();
}

void TfrmRestore::btnYesClick()
{
    // Backups are usually where the backup dialog puts them.
    const QString start = ReadConfig(QString::fromLatin1(BackupArchive::ConfigSection),
                                     QString::fromLatin1(BackupArchive::ConfigKey), BackupArchive::defaultFolder());
    const QString archive = Msg::openFileName(QStringLiteral("打开"), start, {QStringLiteral("backup files(*.bak)")});
    if (archive.isEmpty())
        return;
    if (!QFileInfo(archive).isFile()) {
        Msg::refuse(QStringLiteral("文件不存在"));
        return;
    }
    // No is the default answer, so pressing Enter by mistake leaves the data untouched.
    if (!Msg::ask(QStringLiteral("确认要把文件\n") + QDir::toNativeSeparators(archive) +
                      QStringLiteral("\n恢复到系统中吗？"),
                  Msg::Default::No))
        return;

    QString failure;
    bool restored = false;
    {
        MaintenanceParts::BusyGuard busy(this, &m_busy);
        ProgressBar1->setValue(0);
        try {
            // RestoreArchive calls this callback during the run, and showProgress repaints the bar
            // at each step.
            restored = RestoreArchive::run(m_session, databaseFile(), archive, [this](int percent) {
                MaintenanceParts::showProgress(ProgressBar1, percent);
            });
        } catch (const AppError &e) {
            failure = e.message();
        }
    }
    // A refusal leaves the progress where it stopped: 100 only for a database put back.
    if (!failure.isEmpty()) {
        Msg::error(failure);
        return;
    }
    // run returns false without changing anything when closing the open windows is refused.
    if (!restored) {
        Msg::inform(QStringLiteral("未恢复数据，当前数据未做任何改动。"));
        return;
    }
    Msg::inform(QStringLiteral("恢复完毕"));
}

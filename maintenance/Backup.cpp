/*
 * A dialog that backs the open database up into a folder the user picks. The constructor builds
 * the notes, folder row, progress bar and buttons and connects their clicks. The first
 * non-spontaneous show fills the folder field from the config, or from the home folder when none
 * is stored. btnDirClick stores a chosen folder. btnYesClick checks the folder in the field, runs
 * BackupArchive::create with its progress fed to the bar, then reports the file name or the
 * failure. reject does nothing while m_busy is set, which BusyGuard is given for the length of a
 * backup.
 */
#include "maintenance/Backup.h"

#include "maintenance/BackupArchive.h"
#include "maintenance/MaintenanceParts.h"
#include "shell/Application.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/MyFun.h"
#include "store/Session.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>

namespace {
// The same section and key BackupArchive names, so the folder is remembered where the archive code
// declares it.
const QString kSection = QString::fromLatin1(BackupArchive::ConfigSection);
const QString kKey = QString::fromLatin1(BackupArchive::ConfigKey);
const QString kChooseFolder = QStringLiteral("请选择备份文件存放的目录");
} // namespace

TfrmBackup::TfrmBackup(Session &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("frmBackup"));
    setWindowTitle(QStringLiteral("数据备份"));

    QFrame *notes =
        MaintenanceParts::notesPanel({QStringLiteral("为安全起见，建议每天备份数据！"),
                                      QStringLiteral("备份文件的后缀为 .bak，压缩格式，支持winzip，winrar解压"),
                                      QStringLiteral("备份文件名份格式为：jjgzyyyyMMdd_HHmmss.bak。")},
                                     MaintenanceParts::Tone::Advice);

    edtDir = new QLineEdit;
    edtDir->setObjectName(QStringLiteral("edtDir"));
    btnDir = new QToolButton;
    btnDir->setObjectName(QStringLiteral("btnDir"));
    btnDir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    btnDir->setToolTip(kChooseFolder);
    ProgressBar1 = MaintenanceParts::progressBar();

    auto *dirLabel = new QLabel(QStringLiteral("备份至->"));
    dirLabel->setBuddy(edtDir);
    auto *dirRow = new QHBoxLayout;
    dirRow->setSpacing(4);
    dirRow->addWidget(edtDir, 1);
    dirRow->addWidget(btnDir);
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(10);
    fields->addWidget(dirLabel, 0, 0);
    fields->addLayout(dirRow, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("备份进度")), 1, 0);
    fields->addWidget(ProgressBar1, 1, 1);
    fields->setColumnStretch(1, 1);

    QHBoxLayout *buttons = MaintenanceParts::buttonRow(&btnYes, QStringLiteral("备份(&B)"), &btnCancel);

    MaintenanceParts::layOut(this, notes, fields, buttons);

    setTabOrder(edtDir, btnDir);
    setTabOrder(btnDir, btnYes);
    setTabOrder(btnYes, btnCancel);

    ConnectGuarded(btnDir, &QToolButton::clicked, this, &TfrmBackup::btnDirClick);
    ConnectGuarded(btnYes, &QPushButton::clicked, this, &TfrmBackup::btnYesClick);
    // Cancel goes through the overridden reject, so it too is ignored while a backup runs.
    connect(btnCancel, &QPushButton::clicked, this, &TfrmBackup::reject);
}

void TfrmBackup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window;
    // skipping them keeps a folder typed by hand from being overwritten.
    if (!event->spontaneous())
        FormShow();
}

void TfrmBackup::FormShow()
{
    edtDir->setText(ReadConfig(kSection, kKey, BackupArchive::defaultFolder()));
    edtDir->setFocus();
}

void TfrmBackup::reject()
{
    if (!m_busy)
        QDialog::reject();
}

void TfrmBackup::btnDirClick()
{
    const QString current = edtDir->text().trimmed();
    // Browsing starts at the typed folder only when it exists as a folder; otherwise it starts at
    // the home folder.
    const QString start = QFileInfo(current).isDir() ? current : BackupArchive::defaultFolder();
    QString folder = Msg::folder(kChooseFolder, start);
    if (folder.isEmpty())
        return;
    folder = QDir::toNativeSeparators(folder);
    // Ends the path with a separator, as defaultFolder does: /home/a becomes /home/a/.
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    edtDir->setText(folder);
    edtDir->setCursorPosition(int(folder.size()));
    // Only a folder picked here is saved; one typed by hand is not.
    WriteConfig(kSection, kKey, folder);
}

void TfrmBackup::btnYesClick()
{
    const QString folder = edtDir->text().trimmed();
    if (const QString refusal = BackupArchive::checkFolder(folder); !refusal.isEmpty()) {
        Msg::refuse(refusal);
        return;
    }
    QString archive;
    QString failure;
    {
        // The guard lives in this block only, so the busy state ends before any message box opens.
        MaintenanceParts::BusyGuard busy(this, &m_busy);
        ProgressBar1->setValue(0);
        try {
            archive = BackupArchive::create(m_session.database(), folder, QDateTime::currentDateTime(), [this](int percent) {
                MaintenanceParts::showProgress(ProgressBar1, percent);
            });
        } catch (const AppError &e) {
            // Kept and shown after the block, once the guard has ended.
            failure = e.message();
        }
    }
    if (!failure.isEmpty()) {
        Msg::error(failure);
        return;
    }
    // Shows the file name alone, not the whole path.
    Msg::inform(QStringLiteral("备份成功，文件名为：\n") + QFileInfo(archive).fileName());
}

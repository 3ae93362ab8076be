/*
 * A modal dialog with a "not yet provided" note and a 退出 button, named after the dialog it
 * replaces.
 */
#include "shell/PlaceholderDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PlaceholderDialog::PlaceholderDialog(const QString &standsFor, const QString &caption, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(standsFor.mid(1));
    // Object name and property both come from standsFor: "TfrmX" gives the object name "frmX" and
    // keeps "TfrmX" as the property.
    setProperty("formClassName", standsFor);
    setWindowTitle(caption);

    auto *note = new QLabel(QStringLiteral("该功能尚未提供"));
    note->setObjectName(QStringLiteral("lblNotYet"));
    note->setAlignment(Qt::AlignCenter);
    note->setMinimumSize(320, 100);
    auto *close = new QPushButton(QStringLiteral("退出"));
    close->setObjectName(QStringLiteral("btnClose"));
    // Closing counts as a rejection, so exec returns Rejected.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(buttons);
}

#include "masterdata/MdyParts.h"

#include "shell/EnterMovesOn.h"
#include "shell/Msg.h"
#include "store/AppError.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace MdyParts {

QLabel *headerLabel(const QString &text, const QString &objectName)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QHBoxLayout *saveCancelRow(QPushButton **save, QPushButton **cancel)
{
    *save = new QPushButton(QStringLiteral("保存"));
    (*save)->setObjectName(QStringLiteral("btnSave"));
    *cancel = new QPushButton(QStringLiteral("取消"));
    (*cancel)->setObjectName(QStringLiteral("btnCancel"));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *b : {*save, *cancel}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    return row;
}

void finish(QDialog *dialog, QLabel *header, QLayout *fields, QHBoxLayout *buttons)
{
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    layout->addWidget(header);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    dialog->setFixedSize(dialog->sizeHint());
    InstallEnterMovesOn(dialog);
}

bool saveUnlessRefused(const QString &refusal, const std::function<void()> &save)
{
    if (!refusal.isEmpty()) {
        Msg::refuse(refusal);
        return false;
    }
    try {
        save();
    } catch (const AppError &e) {
        Msg::saveFailed(e.message());
        return false;
    }
    return true;
}

} // namespace MdyParts

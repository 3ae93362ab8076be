/*
 * The edit dialog for one wage item: its name, its type (the two entries typeText(0) and
 * typeText(1)) and its width. cboTpChange enables the width only for index 1 and resets it to "0"
 * for index 0. setItem fills the fields for modify mode and locks the type. btnYesClick runs Save,
 * which checks the item with WageItems::check and then adds it, or modifies it with m_read as the
 * row before the change. On success modify mode accepts; add mode clears the name for the next
 * item.
 */
#include "wages/GzxmMdy.h"

#include "shell/Application.h"
#include "shell/DialogParts.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/FieldLimits.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

TfrmGzxmMdy::TfrmGzxmMdy(QSqlDatabase db, QWidget *parent) : QDialog(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("frmGzxmMdy"));
    setWindowTitle(QStringLiteral("工资项目修改"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    edtName = new QLineEdit;
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(FieldLimits::ItemName);
    cboTp = new QComboBox;
    cboTp->setObjectName(QStringLiteral("cboTp"));
    cboTp->addItems({WageItems::typeText(0), WageItems::typeText(1)});
    edtSize = new QLineEdit(QStringLiteral("0"));
    edtSize->setObjectName(QStringLiteral("edtSize"));
    // Digits only; widths above 255 are refused on saving, so three are enough.
    edtSize->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtSize));
    edtSize->setMaxLength(3);
    // A numeric item has no width: the field shows 0 and is skipped until 文本型 is chosen.
    edtSize->setEnabled(false);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(10);
    const QList<QPair<QString, QWidget *>> rows = {{QStringLiteral("项目名称"), edtName},
                                                   {QStringLiteral("数据类型"), cboTp},
                                                   {QStringLiteral("数据宽度"), edtSize}};
    for (int i = 0; i < rows.size(); ++i) {
        auto *label = new QLabel(rows[i].first);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(rows[i].second);
        fields->addWidget(label, i, 0);
        fields->addWidget(rows[i].second, i, 1);
        rows[i].second->setMinimumWidth(200);
    }

    DialogParts::finish(this, nullptr, fields,
                        DialogParts::buttonRow(&btnYes, QStringLiteral("btnYes"), QStringLiteral("保存"), &btnCancel,
                                               QStringLiteral("btnCancel"), QStringLiteral("取消")));
    setTabOrder(edtName, cboTp);
    setTabOrder(cboTp, edtSize);
    setTabOrder(edtSize, btnYes);
    setTabOrder(btnYes, btnCancel);

    // Connected before setItem can run, so the setCurrentIndex call in setItem also fires
    // cboTpChange.
    connect(cboTp, &QComboBox::currentIndexChanged, this, &TfrmGzxmMdy::cboTpChange);
    ConnectGuarded(btnYes, &QPushButton::clicked, this, &TfrmGzxmMdy::btnYesClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    edtName->setFocus();
}

void TfrmGzxmMdy::setItem(const WageItem &item)
{
    m_read = item;
    Xh = item.xh;
    edtName->setText(item.xmname);
    // A stored type other than 0 or 1 leaves the combo with no choice (-1). The text and enabled
    // state set below come after the index on purpose: they override whatever cboTpChange did when
    // the index changed.
    cboTp->setCurrentIndex(item.ftype == 0 || item.ftype == 1 ? item.ftype : -1);
    edtSize->setText(item.fsize);
    // In modify mode the width's state follows the stored item rather than the combo.
    edtSize->setEnabled(item.isText());
    cboTp->setEnabled(false); // the column exists with its type
}

void TfrmGzxmMdy::cboTpChange(int index)
{
    // Index 1 keeps the text already typed. For example, switching from 文本型 "20" back to numeric
    // gives "0", and switching to text again starts from "0".
    if (index == 0)
        edtSize->setText(QStringLiteral("0"));
    edtSize->setEnabled(index == 1);
}

bool TfrmGzxmMdy::Save()
{
    WageItem item;
    item.xh = Xh;
    item.xmname = edtName->text();
    // qMax turns no choice (-1) into 0.
    item.ftype = qMax(0, cboTp->currentIndex());
    item.fsize = edtSize->text();
    const QString refusal = WageItems::check(item);
    if (!refusal.isEmpty()) {
        Msg::refuse(refusal);
        (item.xmname.isEmpty() || !edtSize->isEnabled() ? edtName : edtSize)->setFocus();
        return false;
    }
    try {
        if (Mode == EditMode::Add)
            item = WageItems::add(m_db, item);
        else
            WageItems::modify(m_db, item, m_read);
    } catch (const AppError &e) {
        Msg::saveFailed(e);
        return false;
    }
    Msg::inform(QStringLiteral("保存成功"));
    return true;
}

void TfrmGzxmMdy::btnYesClick()
{
    if (!Save())
        return;
    if (Mode == EditMode::Modify) {
        accept();
        return;
    }
    // Type and width are left as they were, so items of the same kind can be entered one after
    // another.
    edtName->clear();
    edtName->setFocus();
}

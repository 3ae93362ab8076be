/*
 * Builds a fixed-size form for one process of spec GzCode and saves it through ProcessCatalogue.
 * The caller sets the header with setSpecText, then calls setRow to modify or setProposedCode to
 * add, before showing the dialog. btnSaveClick turns the fields into a ProcessRow through
 * entered(), has ProcessCatalogue::check vet it, and saves it together with m_read, the row as it
 * was read. In add mode a save resets the form for the next process and the dialog stays open.
 */
#include "masterdata/JjgxMdy.h"

#include "masterdata/MdyParts.h"
#include "shell/Application.h"
#include "store/DBFun.h"
#include "store/FieldLimits.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <limits>
#include <QPushButton>
#include <QRegularExpressionValidator>

TfrmJjgxMdy::TfrmJjgxMdy(QSqlDatabase db, EditMode mode, const QString &gzCode, QWidget *parent)
    : QDialog(parent), Mode(mode), GzCode(gzCode), m_db(std::move(db))
{
    setObjectName(QStringLiteral("frmJjgxMdy"));
    setWindowTitle(QStringLiteral("计件工序修改"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    lblSpec = MdyParts::headerLabel(QStringLiteral("所属产品规格："), QStringLiteral("lblSpec"));

    edtCode = new QLineEdit;
    edtCode->setObjectName(QStringLiteral("edtCode"));
    // Digits only: every other character is dropped as it is typed.
    edtCode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtCode));
    edtCode->setMaxLength(FieldLimits::Code);
    edtName = new QLineEdit;
    edtName->setObjectName(QStringLiteral("edtName"));
    edtUnit = new QLineEdit;
    edtUnit->setObjectName(QStringLiteral("edtUnit"));
    chkNameLock = new QCheckBox(QStringLiteral("锁定"));
    chkNameLock->setObjectName(QStringLiteral("chkNameLock"));
    chkUnitLock = new QCheckBox(QStringLiteral("锁定"));
    chkUnitLock->setObjectName(QStringLiteral("chkUnitLock"));
    // Both locks start checked and take no focus, so Tab skips them. They are shown, and matter,
    // only in add mode.
    for (QCheckBox *c : {chkNameLock, chkUnitLock}) {
        c->setChecked(true);
        c->setFocusPolicy(Qt::NoFocus);
        c->setVisible(mode == EditMode::Add);
    }
    edtPrice = new QDoubleSpinBox;
    edtPrice->setObjectName(QStringLiteral("edtPrice"));
    edtPrice->setDecimals(5);
    // There are no spin buttons, negative prices are allowed, and the five decimals match the
    // grid's 0.00000 format.
    edtPrice->setRange(-999999999.0, 999999999.0);
    edtPrice->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edtPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtPrice->setValue(0);
    // A new process's first price holds from the start; later prices are added under 工价.
    chkProvisional = new QCheckBox(QStringLiteral("暂定"));
    chkProvisional->setObjectName(QStringLiteral("chkProvisional"));
    chkProvisional->setToolTip(QStringLiteral("工价尚未商定，先按暂定工价计件"));
    chkProvisional->setVisible(mode == EditMode::Add);
    if (mode == EditMode::Modify) {
        edtPrice->setEnabled(false);
        edtPrice->setToolTip(QStringLiteral("工价不在这里修改：请在【工价】中增加新的工价及其起始日期"));
    }

    edtRwPrice = new QLineEdit;
    edtRwPrice->setObjectName(QStringLiteral("edtRwPrice"));
    edtRwPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtRwPrice->setPlaceholderText(QStringLiteral("同计件单价"));
    edtRwPrice->setToolTip(QStringLiteral("返工记录的单价；不填时返工按计件单价计"));
    // The pattern takes up to 10 integer digits and up to 5 decimals. It also accepts an empty
    // text or a lone ".", so entered() must still handle text that is not a number.
    edtRwPrice->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}(\\.[0-9]{0,5})?")), edtRwPrice));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->addWidget(new QLabel(QStringLiteral("工序代码")), 0, 0);
    grid->addWidget(edtCode, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("工序名称")), 1, 0);
    grid->addWidget(edtName, 1, 1);
    grid->addWidget(chkNameLock, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("计价单位")), 2, 0);
    grid->addWidget(edtUnit, 2, 1);
    grid->addWidget(chkUnitLock, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("计件单价")), 3, 0);
    grid->addWidget(edtPrice, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("元")), 3, 2);
    grid->addWidget(chkProvisional, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("返工单价")), 5, 0);
    grid->addWidget(edtRwPrice, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("元")), 5, 2);
    grid->setColumnMinimumWidth(1, 240);

    MdyParts::finish(this, lblSpec, grid, MdyParts::saveCancelRow(&btnSave, &btnCancel));

    // The tab order follows the form's rows and leaves out the two lock boxes.
    setTabOrder(edtCode, edtName);
    setTabOrder(edtName, edtUnit);
    setTabOrder(edtUnit, edtPrice);
    setTabOrder(edtPrice, chkProvisional);
    setTabOrder(chkProvisional, edtRwPrice);
    setTabOrder(edtRwPrice, btnSave);
    setTabOrder(btnSave, btnCancel);

    // 保存 goes through ConnectGuarded; 取消 rejects without saving.
    ConnectGuarded(btnSave, &QPushButton::clicked, this, &TfrmJjgxMdy::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmJjgxMdy::setSpecText(const QString &nodeText)
{
    lblSpec->setText(QStringLiteral("所属产品规格：") + nodeText);
}

void TfrmJjgxMdy::setRow(const ProcessRow &row)
{
    // m_read keeps the row as filled, and it is passed to save together with the edited row.
    m_read = row;
    edtCode->setText(row.gxcode);
    edtCode->setEnabled(false);
    edtName->setText(row.gxname);
    edtUnit->setText(row.unit);
    edtPrice->setValue(row.price);
    // The shortest form shows 1.5 as "1.5" and not "1.50000". With no rework price the field stays
    // empty, so the placeholder shows.
    edtRwPrice->setText(row.rwprice ? QLocale::c().toString(*row.rwprice, 'f', QLocale::FloatingPointShortest)
                                    : QString());
}

void TfrmJjgxMdy::setProposedCode(const QString &code)
{
    edtCode->setText(code);
}

ProcessRow TfrmJjgxMdy::entered() const
{
    ProcessRow row{GzCode, edtCode->text(), edtName->text(), edtUnit->text(), edtPrice->value(), std::nullopt};
    // Blank or whitespace-only text keeps nullopt, meaning rework is paid the process's price.
    if (const QString rw = edtRwPrice->text().trimmed(); !rw.isEmpty()) {
        bool ok = false;
        const double v = QLocale::c().toDouble(rw, &ok);
        // Not a number: the check refuses it ("返工单价不正确").
        row.rwprice = ok ? v : std::numeric_limits<double>::quiet_NaN();
    }
    return row;
}

bool TfrmJjgxMdy::SaveProcess()
{
    const ProcessRow row = entered();
    return MdyParts::saveUnlessRefused(ProcessCatalogue::check(m_db, Mode, row),
                                       [&] {
                                           // The provisional flag is passed even in modify mode,
                                           // where the hidden box is left unchecked.
                                           ProcessCatalogue::save(m_db, Mode, row, m_read,
                                                                  {QDate(), chkProvisional->isChecked()});
                                       });
}

void TfrmJjgxMdy::btnSaveClick()
{
    // SaveProcess has already shown the refusal or failure; the dialog stays open with the entries
    // kept.
    if (!SaveProcess())
        return;
    if (Mode == EditMode::Modify) {
        accept();
        return;
    }
    // The saved code is emitted before the field is overwritten with the next proposal.
    emit saved(edtCode->text());
    // Ready for the next process of the series.
    edtCode->setText(NextProcessCode(m_db, GzCode));
    // Unlocked name and unit are cleared, while the rework price stays as typed.
    if (!chkNameLock->isChecked())
        edtName->clear();
    if (!chkUnitLock->isChecked())
        edtUnit->clear();
    edtPrice->setValue(0);
    // Each new process starts as not provisional, whatever the last one was.
    chkProvisional->setChecked(false);
    edtCode->setFocus();
}

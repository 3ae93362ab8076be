/*
 * The carry-to-next-month dialog. Its two MonthPicker fields start at MonthCarry::initialSource
 * for the session's business date and at the month after it. btnOkClick reads both pickers and
 * checks MonthCarry::refusal. It reads the target month's version and asks for confirmation. When
 * the target already has wage data it asks again, with No as default. Only then does
 * MonthCarry::carry copy, with the overwrite flag and that version.
 */
#include "wages/JzNext.h"

#include "shell/Application.h"
#include "shell/DialogParts.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/MonthVersion.h"
#include "store/Session.h"
#include "wages/MonthCarry.h"
#include "wages/MonthPicker.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmJzNext::TfrmJzNext(Session &session, QWidget *parent) : QDialog(parent), m_db(session.database())
{
    setObjectName(QStringLiteral("frmJzNext"));
    setWindowTitle(QStringLiteral("结转下月"));

    const WageMonth from = MonthCarry::initialSource(m_db, session.BusinessDate());
    const WageMonth to = MonthCarry::nextMonth(from);
    edtMonth = new MonthPicker(QStringLiteral("edtMonth"), QDate(from.year, from.month, 1));
    edtMonth2 = new MonthPicker(QStringLiteral("edtMonth2"), QDate(to.year, to.month, 1));

    auto *group = new QGroupBox(QStringLiteral("月份选择"));
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *form = new QFormLayout(group);
    form->setContentsMargins(16, 12, 16, 12);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("转出月份"), edtMonth);
    form->addRow(QStringLiteral("转入月份"), edtMonth2);
    auto *hint = new QLabel(QStringLiteral("把转出月份的全部工资数据复制到转入月份。"));
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);
    // The hint takes the palette's disabled text colour, so it reads as a note rather than a field
    // label.
    QPalette pal = hint->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Disabled, QPalette::WindowText));
    hint->setPalette(pal);

    auto *fields = new QVBoxLayout;
    fields->addWidget(group);
    fields->addWidget(hint);
    QHBoxLayout *buttons = DialogParts::buttonRow(&btnOk, QStringLiteral("btnOk"), QStringLiteral("结转"), &btnCancel,
                                                  QStringLiteral("btnCancel"), QStringLiteral("取消"));
    DialogParts::finish(this, nullptr, fields, buttons, 300);

    ConnectGuarded(btnOk, &QPushButton::clicked, this, &TfrmJzNext::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    edtMonth->setFocus();
}

void TfrmJzNext::btnOkClick()
{
    const WageMonth from{edtMonth->year(), edtMonth->month()};
    const WageMonth to{edtMonth2->year(), edtMonth2->month()};
    if (const QString refusal = MonthCarry::refusal(m_db, from, to, true); !refusal.isEmpty()) {
        Msg::error(refusal);
        return;
    }
    // The target's version is read before the questions and passed to carry, so it is the state
    // the user confirmed against.
    const int read = MonthVersion::read(m_db, to);
    if (!Msg::ask(MonthCarry::Confirm))
        return;
    // Decided after the first confirmation; an empty target month needs no second question.
    const bool overwrite = WageMonthExists(m_db, to);
    if (overwrite && !Msg::ask(MonthCarry::Overwrite, Msg::Default::No))
        return;
    try {
        MonthCarry::carry(m_db, from, to, overwrite, read);
    } catch (const StaleDataError &e) {
        Msg::error(e.message());
        return;
    } catch (const AppError &e) {
        Msg::error(MonthCarry::failed(e.message()));
        return;
    }
    Msg::inform(MonthCarry::Success);
}

/*
 * Dialog that enters or changes one dated value of a wage parameter. The constructor builds the
 * form and loads the existing parameter names. The caller sets Mode and then calls setName (add)
 * or setRow (modify) before showing it. Save() checks the name, then the number through
 * WageParams::parseValue, then the whole row through WageParams::check; it writes the row and
 * appends it to m_saved. Esc, 取消 and the close box all pass through cancelAllowed(), which uses
 * modified() to compare the fields with m_read and offers to save first.
 */
#include "wages/GzcsMdy.h"

#include "shell/Application.h"
#include "shell/DialogParts.h"
#include "shell/FormFields.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/FieldLimits.h"
#include "store/WageParamValues.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmGzcsMdy::TfrmGzcsMdy(QSqlDatabase db, const QDate &today, QWidget *parent) : QDialog(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("frmGzcsMdy"));
    setWindowTitle(QStringLiteral("增加参数值"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    // The parameters there are to choose from; a new name is typed.
    cboName = new QComboBox;
    cboName->setObjectName(QStringLiteral("cboName"));
    cboName->setEditable(true);
    // NoInsert keeps a typed new name out of the drop-down list; btnYesClick adds it there only
    // once it is saved.
    cboName->setInsertPolicy(QComboBox::NoInsert);
    cboName->lineEdit()->setMaxLength(FieldLimits::WageParamName);
    Guarded([&] { cboName->addItems(WageParamValues::names(m_db)); });
    // Index -1 with empty edit text leaves no name preset, so the combo does not quietly pick the
    // first listed parameter.
    cboName->setCurrentIndex(-1);
    cboName->setEditText(QString());
    // The month's figure is valid from a first day, as a wage month reads it.
    edtFrom = FormFields::dateField(QStringLiteral("edtFrom"), QDate(today.year(), today.month(), 1));
    edtValue = new QLineEdit;
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->setMaxLength(40);
    edtNote = new QLineEdit;
    edtNote->setObjectName(QStringLiteral("edtNote"));
    edtNote->setMaxLength(FieldLimits::WageParamNote);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(10);
    const QList<QPair<QString, QWidget *>> rows = {{QStringLiteral("参数名称"), cboName},
                                                   {QStringLiteral("起始日期"), edtFrom},
                                                   {QStringLiteral("数值"), edtValue},
                                                   {QStringLiteral("备注"), edtNote}};
    // Row i holds a right-aligned label in column 0 whose buddy is the field in column 1, so the
    // label's shortcut focuses that field.
    for (int i = 0; i < rows.size(); ++i) {
        auto *label = new QLabel(rows[i].first);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(rows[i].second);
        fields->addWidget(label, i, 0);
        fields->addWidget(rows[i].second, i, 1);
        rows[i].second->setMinimumWidth(260);
    }
    auto *hint = new QLabel(QStringLiteral("从起始日期起使用这个值，直到同一参数下一个值的起始日期；"
                                           "以前的值保留，重新计算以前的月份仍用当时的值。"));
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);
    // The hint goes under the four field rows, at row 4, spanning both columns.
    fields->addWidget(hint, int(rows.size()), 0, 1, 2);

    DialogParts::finish(this, nullptr, fields,
                        DialogParts::buttonRow(&btnYes, QStringLiteral("btnYes"), QStringLiteral("保存"), &btnCancel,
                                               QStringLiteral("btnCancel"), QStringLiteral("取消")));
    setTabOrder(cboName, edtFrom);
    setTabOrder(edtFrom, edtValue);
    setTabOrder(edtValue, edtNote);
    setTabOrder(edtNote, btnYes);
    setTabOrder(btnYes, btnCancel);

    // Cancel goes through cancelAllowed like Esc and the close box, so unsaved typing is asked
    // about.
    ConnectGuarded(btnYes, &QPushButton::clicked, this, &TfrmGzcsMdy::btnYesClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (cancelAllowed())
            reject();
    });
    cboName->setFocus();
}

void TfrmGzcsMdy::setName(const QString &name)
{
    // Only the edit text is set, so a name not in the list still shows; with a name given, the
    // caret starts on the date, the next field to fill.
    cboName->setEditText(name);
    if (!name.isEmpty())
        edtFrom->setFocus();
}

void TfrmGzcsMdy::setRow(const WageParamRow &row)
{
    // m_read keeps the row as loaded: modified() compares against it, and Save passes it to check
    // and modify to identify the stored value.
    m_read = row;
    cboName->setEditText(row.name);
    cboName->setEnabled(false); // the series a value belongs to stays
    edtFrom->setDate(row.from);
    edtValue->setText(WageParams::valueText(row.value));
    edtNote->setText(row.note);
    edtFrom->setFocus();
}

bool TfrmGzcsMdy::Save()
{
    WageParamRow row;
    row.name = cboName->currentText().trimmed();
    row.from = edtFrom->date();
    row.note = edtNote->text().trimmed();
    // Checks run in order and stop at the first refusal: an empty name, then a number
    // WageParams::parseValue rejects, then WageParams::check against the database, which in modify
    // mode also gets the row as read.
    QString refusal = row.name.isEmpty() ? QStringLiteral("请填参数名称") : QString();
    QWidget *fault = cboName;
    if (refusal.isEmpty()) {
        refusal = WageParams::parseValue(edtValue->text(), &row.value);
        fault = edtValue;
    }
    if (refusal.isEmpty()) {
        refusal = WageParams::check(m_db, row, Mode == EditMode::Modify ? &m_read : nullptr);
        // The refusal text picks the field to focus: any mention of 参数名称 goes to the name, a text
        // starting with 备注 or 数值 to the note or value, anything else to the date.
        fault = refusal.contains(QStringLiteral("参数名称")) ? static_cast<QWidget *>(cboName)
                : refusal.startsWith(QStringLiteral("备注")) ? static_cast<QWidget *>(edtNote)
                : refusal.startsWith(QStringLiteral("数值")) ? static_cast<QWidget *>(edtValue)
                                                             : static_cast<QWidget *>(edtFrom);
    }
    if (!refusal.isEmpty()) {
        Msg::refuse(refusal);
        fault->setFocus();
        return false;
    }
    try {
        if (Mode == EditMode::Add)
            WageParams::add(m_db, row);
        else
            WageParams::modify(m_db, row, m_read);
    } catch (const AppError &e) {
        Msg::saveFailed(e);
        return false;
    }
    // In modify mode the name recorded in m_saved is the one read, since the disabled combo cannot
    // change it.
    if (Mode == EditMode::Modify)
        row.name = m_read.name;
    m_saved << row;
    Msg::inform(QStringLiteral("保存成功"));
    return true;
}

bool TfrmGzcsMdy::modified() const
{
    // In add mode only a typed value or note counts; a name or date alone does not make closing
    // ask.
    if (Mode == EditMode::Add)
        return !edtValue->text().trimmed().isEmpty() || !edtNote->text().trimmed().isEmpty();
    double value = 0;
    // In modify mode a changed date, note or parsed number counts, and so does a value text that
    // fails to parse; for example "abc" over a stored 12 makes this true.
    return edtFrom->date() != m_read.from || edtNote->text().trimmed() != m_read.note ||
           !WageParams::parseValue(edtValue->text(), &value).isEmpty() || value != m_read.value;
}

bool TfrmGzcsMdy::cancelAllowed()
{
    if (!modified())
        return true;
    // The callback saves through btnYesClick inside Guarded, so a refused or failed save leaves
    // the fields as typed.
    return Msg::closeAfterSaveQuestion([&] {
        Guarded([&] { btnYesClick(); });
        return false; // a save closes the dialog itself
    });
}

void TfrmGzcsMdy::keyPressEvent(QKeyEvent *event)
{
    // Esc without modifiers is handled here instead of in QDialog, whose own Esc handling would
    // reject without the unsaved-value question.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (cancelAllowed())
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmGzcsMdy::closeEvent(QCloseEvent *event)
{
    // A close while hidden passes straight to QDialog; a visible dialog stays open when
    // cancelAllowed says no.
    if (isVisible() && !cancelAllowed()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmGzcsMdy::btnYesClick()
{
    if (!Save())
        return;
    // Modify closes after the save. In add mode a saved name not yet listed joins the drop-down;
    // MatchFixedString compares without case, so a name differing only in case is not added twice.
    if (Mode == EditMode::Modify) {
        accept();
        return;
    }
    // The next value: of the same parameter, most likely with another date.
    if (cboName->findText(m_saved.last().name, Qt::MatchFixedString) < 0)
        cboName->addItem(m_saved.last().name);
    // Name and date stay for the next value. Only the number and note are cleared, so modified()
    // is false again right after a save.
    edtValue->clear();
    edtNote->clear();
    edtFrom->setFocus();
}

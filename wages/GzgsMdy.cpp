/*
 * Dialog that defines one wage formula: a target wage item, the formula text and a condition. The
 * middle of the form is an editing palette of operator buttons, source items, wage parameters and
 * functions. Each inserts text at the caret of whichever field the 编辑选项 radio buttons enable.
 * FillItems() loads items and parameter names when the dialog is built; the caller then sets Mode
 * and, for modify, calls setFormula(). Save() first refuses through Formulas::check. It then runs
 * CheckFormula on trimmed copies and asks before storing. When the user declines, focus moves to
 * where the first finding points.
 */
#include "wages/GzgsMdy.h"

#include "shell/Application.h"
#include "shell/DialogParts.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/MyFun.h"
#include "store/WageParamValues.h"
#include "wages/FormulaCheck.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Row 0 holds the arithmetic operators and parentheses, row 1 the comparisons; each becomes one
// button that inserts its text as written.
const char *const kOperators[2][6] = {{"+", "-", "*", "/", "(", ")"}, {">", "<", "=", ">=", "<=", "<>"}};

// The functions of the formula language: how the list shows them, what goes into the formula.
struct FunctionEntry {
    const char *shown;
    const char *gives;
    const char *inserted; // with its parentheses; the caret goes between them
};
// Each entry is listed as its signature and meaning side by side; only inserted goes into the
// field.
const FunctionEntry kFunctions[] = {
    {"MIN(a, b, …)", "各参数中最小的", "MIN()"},
    {"MAX(a, b, …)", "各参数中最大的", "MAX()"},
    {"ABS(x)", "绝对值", "ABS()"},
    {"ROUND(x, n)", "x四舍五入到n位小数", "ROUND()"},
    {"IIF(条件, a, b)", "条件成立取a，否则取b", "IIF()"},
    {"YTD(项目)", "本年以前各月该项目之和", "YTD()"},
    {"YTDN", "本年发薪月数（含本月）", "YTDN"},
    {"TAX(x)", "累计预扣个人所得税", "TAX()"},
    {"TAXB(x)", "全年一次性奖金个人所得税", "TAXB()"},
};

// Right-aligned label with a buddy, so its shortcut moves focus to the field beside it.
QLabel *fieldLabel(const QString &text, const QString &name, QWidget *buddy)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TfrmGzgsMdy::TfrmGzgsMdy(QSqlDatabase db, QWidget *parent) : QDialog(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("frmGzgsMdy"));
    setWindowTitle(QStringLiteral("公式定义"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    cboDest = new QComboBox;
    cboDest->setObjectName(QStringLiteral("cboDest"));
    // Not editable: the target must be one of the entries FillItems loads.
    cboDest->setEditable(false);
    edtGs = new QLineEdit;
    edtGs->setObjectName(QStringLiteral("edtGs"));
    edtCon = new QLineEdit;
    edtCon->setObjectName(QStringLiteral("edtCon"));
    lblGs = fieldLabel(QStringLiteral("计算公式"), QStringLiteral("lblGs"), edtGs);
    lblCon = fieldLabel(QStringLiteral("采用条件"), QStringLiteral("lblCon"), edtCon);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(10);
    fields->addWidget(fieldLabel(QStringLiteral("工资项目"), QStringLiteral("lblDest"), cboDest), 0, 0);
    fields->addWidget(cboDest, 0, 1);
    fields->addWidget(lblGs, 1, 0);
    fields->addWidget(edtGs, 1, 1);
    fields->addWidget(lblCon, 2, 0);
    fields->addWidget(edtCon, 2, 1);
    fields->setColumnStretch(1, 1);

    // 编辑选项: which field the buttons write into.
    rgOption = new QGroupBox(QStringLiteral("编辑选项"));
    rgOption->setObjectName(QStringLiteral("rgOption"));
    rbGs = new QRadioButton(QStringLiteral("公式"));
    rbGs->setObjectName(QStringLiteral("rbGs"));
    rbCon = new QRadioButton(QStringLiteral("条件"));
    rbCon->setObjectName(QStringLiteral("rbCon"));
    // The formula field starts as the one the palette writes into; the call to rgOptionClick at
    // the end of the constructor applies this to the enabled states.
    rbGs->setChecked(true);
    auto *optionLayout = new QHBoxLayout(rgOption);
    optionLayout->addWidget(rbGs);
    optionLayout->addSpacing(30);
    optionLayout->addWidget(rbCon);
    optionLayout->addStretch(1);

    // The operator buttons are for the mouse; typing the operator is quicker from the keyboard,
    // so they take no focus and Enter / Tab pass them by.
    auto *operators = new QGridLayout;
    operators->setSpacing(4);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c) {
            const QString op = QString::fromLatin1(kOperators[r][c]);
            auto *b = new QPushButton(op);
            // Names follow row and column: row 0 gives btn1 to btn6 and row 1 gives btn11 to
            // btn16, so ">=" at row 1, column 3 is btn14.
            b->setObjectName(QStringLiteral("btn%1").arg(r * 10 + c + 1));
            b->setFocusPolicy(Qt::NoFocus);
            b->setAutoDefault(false);
            b->setFixedSize(44, 30);
            QFont f = b->font();
            f.setBold(true);
            b->setFont(f);
            operators->addWidget(b, r, c);
            // op is captured by value, so each button inserts its own text.
            ConnectGuarded(b, &QPushButton::clicked, this, [this, op] { operatorClick(op); });
        }

    btnAdd = new QPushButton(QStringLiteral("添加项目"));
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnClear = new QPushButton(QStringLiteral("清除公式"));
    btnClear->setObjectName(QStringLiteral("btnClear"));
    auto *editButtons = new QHBoxLayout;
    for (QPushButton *b : {btnAdd, btnClear}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
        editButtons->addWidget(b);
    }
    editButtons->addStretch(1);

    auto *left = new QVBoxLayout;
    left->setSpacing(10);
    left->addWidget(rgOption);
    left->addLayout(operators);
    left->addLayout(editButtons);
    left->addStretch(1);

    lstSrc = new QListWidget;
    lstSrc->setObjectName(QStringLiteral("lstSrc"));
    auto *source = new QGroupBox(QStringLiteral("来源项目"));
    auto *sourceLayout = new QVBoxLayout(source);
    sourceLayout->addWidget(lstSrc);
    source->setMinimumWidth(200);

    // The wage parameters go in with their brackets: [最低工资标准].
    lstParam = new QListWidget;
    lstParam->setObjectName(QStringLiteral("lstParam"));
    btnParam = new QPushButton(QStringLiteral("插入参数"));
    btnParam->setObjectName(QStringLiteral("btnParam"));
    btnParam->setAutoDefault(false);
    auto *params = new QGroupBox(QStringLiteral("工资参数"));
    auto *paramsLayout = new QVBoxLayout(params);
    paramsLayout->addWidget(lstParam);
    paramsLayout->addWidget(btnParam, 0, Qt::AlignRight);
    auto *sources = new QVBoxLayout;
    sources->setSpacing(10);
    sources->addWidget(source, 3);
    sources->addWidget(params, 2);

    lstFunc = new QListWidget;
    lstFunc->setObjectName(QStringLiteral("lstFunc"));
    for (const FunctionEntry &f : kFunctions) {
        // The user data holds the text to insert, kept apart from the displayed label.
        auto *entry = new QListWidgetItem(QString::fromUtf8(f.shown) + QStringLiteral("  ") + QString::fromUtf8(f.gives));
        entry->setData(Qt::UserRole, QString::fromUtf8(f.inserted));
        lstFunc->addItem(entry);
    }
    lstFunc->setCurrentRow(0);
    btnFunc = new QPushButton(QStringLiteral("插入函数"));
    btnFunc->setObjectName(QStringLiteral("btnFunc"));
    btnFunc->setAutoDefault(false);
    auto *functions = new QGroupBox(QStringLiteral("函数"));
    auto *functionsLayout = new QVBoxLayout(functions);
    functionsLayout->addWidget(lstFunc);
    functionsLayout->addWidget(btnFunc, 0, Qt::AlignRight);
    functions->setMinimumWidth(280);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(14);
    middle->addLayout(left);
    middle->addLayout(sources, 1);
    middle->addWidget(functions, 1);

    auto *body = new QVBoxLayout;
    body->setSpacing(12);
    body->addLayout(fields);
    body->addLayout(middle);

    DialogParts::finish(this, nullptr, body,
                        DialogParts::buttonRow(&btnYes, QStringLiteral("btnYes"), QStringLiteral("确定"), &btnCancel,
                                               QStringLiteral("btnCancel"), QStringLiteral("取消")),
                        900);

    setTabOrder(cboDest, edtGs);
    setTabOrder(edtGs, edtCon);
    setTabOrder(edtCon, rbGs);
    setTabOrder(rbGs, rbCon);
    setTabOrder(rbCon, lstSrc);
    setTabOrder(lstSrc, lstParam);
    setTabOrder(lstParam, btnParam);
    setTabOrder(btnParam, lstFunc);
    setTabOrder(lstFunc, btnFunc);
    setTabOrder(btnFunc, btnAdd);
    setTabOrder(btnAdd, btnClear);
    setTabOrder(btnClear, btnYes);
    setTabOrder(btnYes, btnCancel);

    // Only rbGs is connected: the two buttons in one group box are auto-exclusive, so choosing
    // rbCon also toggles rbGs off and fires the slot.
    connect(rbGs, &QRadioButton::toggled, this, &TfrmGzgsMdy::rgOptionClick);
    ConnectGuarded(btnAdd, &QPushButton::clicked, this, &TfrmGzgsMdy::btnAddClick);
    ConnectGuarded(lstSrc, &QListWidget::itemDoubleClicked, this, &TfrmGzgsMdy::btnAddClick);
    ConnectGuarded(btnParam, &QPushButton::clicked, this, &TfrmGzgsMdy::btnParamClick);
    ConnectGuarded(lstParam, &QListWidget::itemDoubleClicked, this, &TfrmGzgsMdy::btnParamClick);
    ConnectGuarded(btnFunc, &QPushButton::clicked, this, &TfrmGzgsMdy::btnFuncClick);
    ConnectGuarded(lstFunc, &QListWidget::itemDoubleClicked, this, &TfrmGzgsMdy::btnFuncClick);
    ConnectGuarded(btnClear, &QPushButton::clicked, this, &TfrmGzgsMdy::btnClearClick);
    ConnectGuarded(btnYes, &QPushButton::clicked, this, &TfrmGzgsMdy::btnYesClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    Guarded([&] { FillItems(); });
    // Called by hand because rbGs was checked before the connection existed, so its toggle never
    // reached the slot.
    rgOptionClick();
    cboDest->setFocus();
}

void TfrmGzgsMdy::FillItems()
{
    cboDest->clear();
    lstSrc->clear();
    m_items = WageItems::list(m_db);
    for (const WageItem &item : std::as_const(m_items)) {
        cboDest->addItem(item.bracketText());
        lstSrc->addItem(item.bracketText());
    }
    // Three piece-work sources follow the wage items in the source list only; they are not offered
    // as a target in cboDest.
    lstSrc->addItem(QStringLiteral("[JJe]计件金额"));
    lstSrc->addItem(QStringLiteral("[JSl]计件数量"));
    lstSrc->addItem(QStringLiteral("[JJeJB]计件加班金额"));
    // With no wage items the combo has no selection, which Save turns into an empty target.
    cboDest->setCurrentIndex(cboDest->count() > 0 ? 0 : -1);
    lstSrc->setCurrentRow(0);

    lstParam->clear();
    m_parameters = WageParamValues::names(m_db);
    // Parameters are listed with their square brackets, the exact text btnParamClick inserts.
    for (const QString &name : std::as_const(m_parameters))
        lstParam->addItem(QLatin1Char('[') + name + QLatin1Char(']'));
    lstParam->setCurrentRow(0);
}

void TfrmGzgsMdy::setFormula(const FormulaRow &row)
{
    m_read = row;
    Xh = row.xh;
    // The target is found by rebuilding the combo text as [fname] followed by xmname; if no entry
    // matches, findText gives -1 and no target is selected.
    cboDest->setCurrentIndex(
        cboDest->findText(QLatin1Char('[') + row.fname + QLatin1Char(']') + row.xmname, Qt::MatchExactly));
    edtGs->setText(row.gs);
    edtCon->setText(row.con);
}

QLineEdit *TfrmGzgsMdy::activeField() const
{
    return rbCon->isChecked() ? edtCon : edtGs;
}

void TfrmGzgsMdy::rgOptionClick()
{
    // Exactly one field is enabled at a time, the same one activeField() returns, so typing and
    // palette inserts go to the same place.
    const bool formula = rbGs->isChecked();
    edtGs->setEnabled(formula);
    lblGs->setEnabled(formula);
    edtCon->setEnabled(!formula);
    lblCon->setEnabled(!formula);
}

void TfrmGzgsMdy::insertIntoActive(const QString &text, int back)
{
    QLineEdit *field = activeField();
    field->insert(text); // at the caret, over a selection
    field->setFocus();
    // back moves the caret left from the end of the inserted text; inserting MIN() with back 1
    // leaves it between the parentheses.
    field->setCursorPosition(field->cursorPosition() - back);
}

void TfrmGzgsMdy::operatorClick(const QString &op)
{
    insertIntoActive(op);
}

void TfrmGzgsMdy::btnAddClick()
{
    const QListWidgetItem *item = lstSrc->currentItem();
    if (!item)
        return;
    // The list line passes through BracketCode, the same helper Save uses to take the target code
    // from the combo text.
    insertIntoActive(BracketCode(item->text()));
}

void TfrmGzgsMdy::btnParamClick()
{
    if (const QListWidgetItem *item = lstParam->currentItem())
        insertIntoActive(item->text());
}

void TfrmGzgsMdy::btnFuncClick()
{
    const QListWidgetItem *item = lstFunc->currentItem();
    if (!item)
        return;
    const QString text = item->data(Qt::UserRole).toString();
    // Only an inserted text ending in a closing parenthesis steps the caret back one place; YTDN
    // has none and leaves the caret after it.
    insertIntoActive(text, text.endsWith(QLatin1Char(')')) ? 1 : 0);
}

void TfrmGzgsMdy::btnClearClick()
{
    // Only the field the radio buttons select is cleared; the other keeps its text.
    activeField()->clear();
    activeField()->setFocus();
}

void TfrmGzgsMdy::showFinding(const FormulaFinding &finding)
{
    // A finding on the target only focuses the item combo; other findings first check the matching
    // radio button, which also enables that field through rgOptionClick.
    if (finding.part == FormulaFinding::Part::Target) {
        cboDest->setFocus();
        return;
    }
    const bool condition = finding.part == FormulaFinding::Part::Condition;
    (condition ? rbCon : rbGs)->setChecked(true);
    QLineEdit *field = condition ? edtCon : edtGs;
    field->setFocus();
    // position counts from 1 in the text without leading blanks, and 0 leaves the caret alone. In
    // "  A+B", two blanks and position 3 give caret 4, just before B, capped at the text length.
    if (finding.position > 0) {
        // The check read the text without its leading blanks.
        const QString text = field->text();
        qsizetype lead = 0;
        while (lead < text.size() && text[lead].isSpace())
            ++lead;
        field->setCursorPosition(int(qMin<qsizetype>(lead + finding.position - 1, text.size())));
    }
}

bool TfrmGzgsMdy::Save()
{
    FormulaRow row;
    row.xh = Xh;
    // No selected item gives an empty fname, left to Formulas::check to refuse.
    row.fname = cboDest->currentIndex() >= 0 ? BracketCode(cboDest->currentText()) : QString();
    row.gs = edtGs->text();
    row.con = edtCon->text();
    const QString refusal = Formulas::check(row);
    if (!refusal.isEmpty()) {
        Msg::refuse(refusal);
        // Focus goes to the formula field when it is blank, otherwise to the target combo.
        if (row.gs.trimmed().isEmpty()) {
            rbGs->setChecked(true);
            edtGs->setFocus();
        } else {
            cboDest->setFocus();
        }
        return false;
    }
    // CheckFormula sees trimmed copies, while the row stored keeps the text as typed.
    FormulaRow checked = row;
    checked.gs = row.gs.trimmed();
    checked.con = row.con.trimmed();
    // The other formulas are read from the database at this point, not taken from a list loaded
    // earlier.
    const QList<FormulaFinding> findings = CheckFormula(checked, m_items, Formulas::list(m_db), m_parameters);
    // A note alone (how a condition works) is no problem, but the clerk should read it before
    // the formula is used.
    const bool notesOnly = std::all_of(findings.cbegin(), findings.cend(),
                                       [](const FormulaFinding &f) { return f.isNote(); });
    // Any finding raises a question, worded differently for notes only and for real problems;
    // declining focuses the first finding and keeps the dialog open.
    if (!findings.isEmpty() &&
        !Msg::ask((notesOnly ? QStringLiteral("请注意：\n") : QStringLiteral("发现以下问题：\n")) +
                  FindingsText(findings) +
                  (notesOnly ? QStringLiteral("\n\n要保存吗？") : QStringLiteral("\n\n仍要保存吗？")))) {
        showFinding(findings.front());
        return false;
    }
    try {
        // In add mode Xh takes the number Formulas::add returns; modify passes the row as read to
        // identify the stored formula.
        if (Mode == EditMode::Add)
            Xh = Formulas::add(m_db, row);
        else
            Formulas::modify(m_db, row, m_read);
    } catch (const AppError &e) {
        Msg::saveFailed(e);
        return false;
    }
    Msg::inform(QStringLiteral("保存成功"));
    return true;
}

void TfrmGzgsMdy::btnYesClick()
{
    // The dialog closes only after a successful save; a refusal or failure leaves it open with the
    // text as typed.
    if (Save())
        accept();
}

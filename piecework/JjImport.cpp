/*
 * Reads a piece-work file as a dry run into an ImportReport, lists every row of it with its
 * outcome, and on 导入 writes the rows that can be imported. The report in m_report holds the rows'
 * texts: the RecordSet stores only each row's index into m_report.rows plus quantity and amount,
 * and every shown text is computed from the report when the row is painted. The path runs from the
 * file field (Enter or its button) through openFile, which reads, fills the list and enables the
 * buttons, to btnImportClick, which checks, asks and writes. Any refused row blocks the import
 * unless 只导入可导入的行 is ticked; reading the same file again keeps that tick.
 */
#include "piecework/JjImport.h"

#include "piecework/PickEdit.h"
#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/EnterMovesOn.h"
#include "shell/GridPrint.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/DisplayFormat.h"
#include "store/RecordSet.h"
#include "store/RecordSetModel.h"
#include "store/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The folder the last file came from, for the next choice in this session.
QString g_lastFolder;

// Short names for the display formats used by the text hooks and the grid's columns below.
const QString &kPrice = DisplayFormats::Price;
const QString &kAmount = DisplayFormats::Amount;

} // namespace

TfrmJjImport::TfrmJjImport(Session &session, QWidget *parent) : QDialog(parent), m_session(session), m_db(session.database())
{
    setObjectName(QStringLiteral("frmJjImport"));
    setWindowTitle(QStringLiteral("计件数据导入"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);

    auto *fileLabel = new QLabel(QStringLiteral("文件"));
    edtFile = new PickEdit;
    edtFile->setObjectName(QStringLiteral("edtFile"));
    edtFile->setPlaceholderText(QStringLiteral("按回车或点右边的按钮选择 .xls、.xlsx 或 .csv 文件"));
    fileLabel->setBuddy(edtFile);

    // The list: one row per row of the file. The row's number in the report is kept in "idx";
    // the shown texts are read from the report as rows are painted, so a file of many rows
    // loads quickly. Quantity and amount of the rows that can be imported are real values, for
    // the footer's sums.
    m_rs = new RecordSet(this);
    // The fields are addressed by position elsewhere (setValue(0/1/2) in fillList, value(r, 0) in
    // the hooks and the row colour), so idx must stay first, sl second and je third.
    m_rs->addField(QStringLiteral("idx"), FieldType::Integer);
    m_rs->addField(QStringLiteral("sl"), FieldType::Float);
    m_rs->addField(QStringLiteral("je"), FieldType::Float);
    for (const char *name : {"line", "dt", "worker", "spec", "process", "unit", "price", "outcome", "note"})
        m_rs->addCalculatedField(QString::fromLatin1(name), FieldType::Text);
    m_rs->setReadOnly(true);

    // Gives a field a text function: reads the report index from field 0 of list row r and passes
    // that report row to the lambda. The stored value is ignored, so even sl and je show the
    // report's text; their stored numbers only feed the footer sums.
    auto hook = [this](const char *field, std::function<QString(const ImportRow &)> text) {
        m_rs->setFieldText(QString::fromLatin1(field), [this, text](int r, const QVariant &) {
            return text(m_report.rows[size_t(m_rs->value(r, 0).toLongLong())]);
        });
    };
    using C = ImportColumn;
    hook("line", [this](const ImportRow &row) { return m_report.where(row); });
    hook("dt", [](const ImportRow &row) {
        // An importable row shows what was parsed; a refused row shows the cell as it stood in the
        // file, so the clerk sees what was wrong. The other hooks follow the same rule.
        return row.ok() ? row.record.dt.toString(QStringLiteral("yyyy-MM-dd")) : row.text(C::Date);
    });
    hook("worker", [](const ImportRow &row) {
        if (row.ok())
            return row.record.wkcode + QLatin1Char(' ') + row.wkname +
                   (row.isTeam() ? QStringLiteral("（班组，%1）").arg(TeamRecords::splitText(row.split)) : QString());
        const QString code = row.text(C::WorkerCode), name = row.text(C::Worker);
        // Joins whichever of code and name the file gave: only one of them gives that one alone,
        // both give the code, a space, then the name.
        return code.isEmpty() ? name : name.isEmpty() ? code : code + QLatin1Char(' ') + name;
    });
    hook("spec", [](const ImportRow &row) { return row.ok() ? row.gzname : row.text(C::Spec); });
    hook("process", [](const ImportRow &row) {
        if (row.ok())
            return row.gxname;
        const QString code = row.text(C::ProcessCode), name = row.text(C::Process);
        return code.isEmpty() ? name : name.isEmpty() ? code : code + QLatin1Char(' ') + name;
    });
    hook("unit", [](const ImportRow &row) { return row.unit; });
    hook("price",
         [](const ImportRow &row) { return row.ok() ? FormatFloat(row.record.price, kPrice) : row.text(C::Price); });
    hook("sl", [](const ImportRow &row) {
        return row.ok() ? FormatFloat(row.record.sl, QStringLiteral("0.##")) : row.text(C::Quantity);
    });
    // A refused row shows no amount.
    hook("je", [](const ImportRow &row) { return row.ok() ? FormatFloat(row.record.je, kAmount) : QString(); });
    hook("outcome", [](const ImportRow &row) { return ImportReport::outcome(row); });
    hook("note",
         [](const ImportRow &row) { return row.ok() && row.duplicate ? QStringLiteral("已有相同记录") : QString(); });

    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(m_rs);
    grid->addColumn(QStringLiteral("line"), QStringLiteral("行号"), 64);
    grid->addColumn(QStringLiteral("dt"), QStringLiteral("日期"), 86);
    grid->addColumn(QStringLiteral("worker"), QStringLiteral("员工"), 96);
    grid->addColumn(QStringLiteral("spec"), QStringLiteral("产品规格"), 100);
    grid->setFooterText(grid->addColumn(QStringLiteral("process"), QStringLiteral("工序名称"), 110),
                        QStringLiteral("可导入合计："), Qt::AlignRight);
    grid->addColumn(QStringLiteral("unit"), QStringLiteral("单位"), 46);
    // Numbers on the right, also the texts of refused rows that stand where numbers would.
    grid->setColumnAlignment(grid->addColumn(QStringLiteral("price"), QStringLiteral("单价"), 75), Qt::AlignRight);
    const int sl = grid->addColumn(QStringLiteral("sl"), QStringLiteral("数量"), 65);
    grid->setColumnAlignment(sl, Qt::AlignRight);
    // Sums the stored sl and je, which fillList sets only for importable rows, hence the footer's
    // "可导入合计".
    grid->setFooterSum(sl, DisplayFormats::Quantity);
    const int je = grid->addColumn(QStringLiteral("je"), QStringLiteral("金额"), 85, kAmount);
    grid->setColumnAlignment(je, Qt::AlignRight);
    grid->setFooterSum(je, kAmount);
    grid->addColumn(QStringLiteral("outcome"), QStringLiteral("结果"), 120);
    grid->addColumn(QStringLiteral("note"), QStringLiteral("备注"), 90);
    // Refused rows in red.
    grid->gridModel()->setRowColour([this](int r) {
        // Rows at or past the list's row count get the default colour; among the rest, only the
        // rows the report refused are red.
        return r < m_rs->rowCount() && !m_report.rows[size_t(m_rs->value(r, 0).toLongLong())].ok()
                   ? QColor(0xB0, 0x10, 0x10)
                   : QColor();
    });

    lblSummary =
        new QLabel(QStringLiteral("请选择要导入的文件：计件数据录入的导出文件，或者有“日期”、“员工代码”或“员工姓名”、"
                                  "“产品规格”、“工序名称”或“工序代码”、“数量”各列（“单价”可有可无）的表格。"));
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);

    chkRefusedOnly = new QCheckBox(QStringLiteral("只显示不能导入的行"));
    chkRefusedOnly->setObjectName(QStringLiteral("chkRefusedOnly"));
    chkOnlyValid = new QCheckBox(QStringLiteral("只导入可导入的行"));
    chkOnlyValid->setObjectName(QStringLiteral("chkOnlyValid"));
    btnPrint = new QPushButton(QStringLiteral("打印"));
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnImport = new QPushButton(QStringLiteral("导入"));
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnClose = new QPushButton(QStringLiteral("关闭"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // No button is auto-default or default, so Enter never presses one on its own; Enter is left
    // to InstallEnterMovesOn and eventFilter.
    for (QPushButton *b : {btnPrint, btnImport, btnClose}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumWidth(80);
    }

    auto *top = new QHBoxLayout;
    top->addWidget(fileLabel);
    top->addWidget(edtFile, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(chkRefusedOnly);
    bottom->addSpacing(16);
    bottom->addWidget(chkOnlyValid);
    bottom->addStretch(1);
    bottom->addWidget(btnPrint);
    bottom->addWidget(btnImport);
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addLayout(top);
    layout->addWidget(grid, 1);
    layout->addWidget(lblSummary);
    layout->addLayout(bottom);
    resize(1000, 620);

    // Enter walks from the choices to 导入 (and presses it there); 打印 comes after it.
    const QList<QWidget *> order{edtFile, grid, chkRefusedOnly, chkOnlyValid, btnImport, btnPrint, btnClose};
    // Chains the tab order pairwise in the order listed above.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    ConnectGuarded(edtFile, &PickEdit::buttonClicked, this, &TfrmJjImport::chooseFile);
    ConnectGuarded(btnImport, &QPushButton::clicked, this, &TfrmJjImport::btnImportClick);
    ConnectGuarded(btnPrint, &QPushButton::clicked, this, &TfrmJjImport::btnPrintClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(chkRefusedOnly, &QCheckBox::toggled, this, &TfrmJjImport::fillList);

    InstallEnterMovesOn(this);
    // Installed after Enter-moves-on, so it sees Enter first in the file field.
    qApp->installEventFilter(this);
    // Both stay disabled until a file has been read; openFile enables them.
    btnImport->setEnabled(false);
    btnPrint->setEnabled(false);
    edtFile->setFocus();
}

TfrmJjImport::~TfrmJjImport()
{
    qApp->removeEventFilter(this);
}

bool TfrmJjImport::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees key presses for the whole application, so anything other than Enter in the
    // file field while the dialog is shown is passed on untouched (false).
    if (event->type() != QEvent::KeyPress || !isVisible())
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    if (watched != edtFile)
        return false;
    // An empty field chooses a file; a path, also the one read before (the file may have been
    // corrected meanwhile), is read (again).
    const QString typed = edtFile->text().trimmed();
    Guarded([&] {
        if (typed.isEmpty())
            chooseFile();
        else
            openFile(typed);
    });
    // Consumed, so the Enter-moves-on handling does not also move the focus away from the file
    // field.
    return true;
}

void TfrmJjImport::chooseFile()
{
    // Starts in the folder of the last file read in this session, else in the home folder.
    const QString dir = !g_lastFolder.isEmpty() ? g_lastFolder : QDir::homePath();
    const QString file =
        Msg::openFileName(QStringLiteral("选择要导入的计件数据文件"), dir,
                          {QStringLiteral("计件数据文件(*.xls *.xlsx *.csv)"), QStringLiteral("所有文件(*)")});
    // An empty name from the chooser leaves the field, the list and the buttons as they are.
    if (!file.isEmpty())
        openFile(file);
}

bool TfrmJjImport::openFile(const QString &fileName)
{
    // Made absolute so that the sameFile comparison below compares like with like; the field shows
    // it with native separators.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    edtFile->setText(QDir::toNativeSeparators(path));
    ImportReport report;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor restores the cursor on leaving the try block, also when dryRun throws.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        report = PieceworkImport::dryRun(m_db, path);
    } catch (const AppError &e) {
        // A failed read leaves m_report and the list as they were; the text is selected for
        // correction.
        Msg::refuse(e.message());
        edtFile->setFocus();
        edtFile->selectAll();
        return false;
    }
    // The folder is remembered only after a successful read.
    g_lastFolder = QFileInfo(path).absolutePath();
    // Reading the same file again keeps the clerk's choice; another file starts without it.
    const bool sameFile = m_loaded && QFileInfo(m_report.fileName).absoluteFilePath() == path;
    m_report = std::move(report);
    m_loaded = true;
    if (!sameFile)
        chkOnlyValid->setChecked(false);
    fillList();
    showSummary();
    btnPrint->setEnabled(true);
    // Print stays enabled even when every row was refused, so the refusals can be printed; import
    // needs at least one good row.
    btnImport->setEnabled(m_report.good > 0);
    // Nothing refused: straight on to "导入"; otherwise to the list, to look at the refusals.
    if (m_report.refused == 0 && m_report.good > 0)
        btnImport->setFocus();
    else
        grid->setFocus();
    return true;
}

void TfrmJjImport::fillList()
{
    // Closing and reopening empties the list; with no file read it stays empty.
    m_rs->close();
    m_rs->open();
    if (!m_loaded)
        return;
    const bool refusedOnly = chkRefusedOnly->isChecked();
    // Writable only while filling; disableControls keeps bound controls from updating after every
    // appended row.
    m_rs->setReadOnly(false);
    m_rs->disableControls();
    for (size_t i = 0; i < m_report.rows.size(); ++i) {
        const ImportRow &row = m_report.rows[i];
        if (refusedOnly && row.ok())
            continue;
        m_rs->append();
        // Stores the index into the report, not the list position: with 只显示不能导入的行 and only report
        // rows 1 and 3 refused, the list's two rows hold 1 and 3.
        m_rs->setValue(0, qint64(i));
        if (row.ok()) {
            // Refused rows keep sl and je empty, so the footer sums count importable rows only.
            m_rs->setValue(1, row.record.sl);
            m_rs->setValue(2, row.record.je);
        }
        m_rs->post();
    }
    m_rs->enableControls();
    m_rs->setReadOnly(true);
    m_rs->first();
}

void TfrmJjImport::showSummary()
{
    QString text = m_report.summaryText();
    // Each of the report's notes goes on a line of its own under the summary.
    for (const QString &note : std::as_const(m_report.notes))
        text += QStringLiteral("\n") + note;
    lblSummary->setText(text);
}

void TfrmJjImport::btnImportClick()
{
    if (!m_loaded) {
        Msg::refuse(QStringLiteral("请先选择要导入的文件"));
        edtFile->setFocus();
        return;
    }
    const bool onlyValid = chkOnlyValid->isChecked();
    // Counts importable rows not yet written, so after a completed import a second press finds 0
    // and says the data is already imported.
    int pending = 0;
    for (const ImportRow &row : m_report.rows)
        pending += row.ok() && !row.written;
    if (pending == 0) {
        Msg::refuse(m_report.good > 0 ? QStringLiteral("这些计件数据已经导入") : QStringLiteral("没有可导入的行"));
        return;
    }
    // Without 只导入可导入的行, one refused row blocks the whole file.
    if (m_report.refused > 0 && !onlyValid) {
        Msg::refuse(
            QStringLiteral("有%1行不能导入，没有导入任何数据。请改正文件后重新选择，或者选中“只导入可导入的行”。")
                .arg(m_report.refused));
        return;
    }
    const QString duplicates = m_report.duplicateQuestion(onlyValid);
    // The report's duplicate question, when it has one, takes the place of the plain question.
    if (!Msg::ask(!duplicates.isEmpty() ? duplicates : QStringLiteral("确定要导入%1行计件数据吗？").arg(pending)))
        return;
    int written = 0;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        written = PieceworkImport::write(m_db, m_report, m_session.CurrentOperatorName(), onlyValid);
    } catch (const AppError &e) {
        // After a failed write the cursor is already restored and 导入 stays enabled, so the clerk
        // can try again.
        Msg::error(QStringLiteral("导入失败(") + e.message() + QLatin1Char(')'));
        return;
    }
    // Repaints so that the row texts, computed from m_report when painted, are read afresh.
    grid->viewport()->update();
    lblSummary->setText(lblSummary->text() + QStringLiteral("\n已导入%1行计件数据").arg(written));
    // Stays disabled until a file is read again; reading with Enter re-enables it when the report
    // has good rows.
    btnImport->setEnabled(false);
    Msg::inform(QStringLiteral("已导入%1行计件数据").arg(written));
    btnClose->setFocus();
}

void TfrmJjImport::btnPrintClick()
{
    if (!m_loaded)
        return;
    // The subtitle names the file and repeats the report's summary line.
    PrintGridPreview(grid, QStringLiteral("计件数据导入检查表"),
                     QStringLiteral("文件：") + QDir::toNativeSeparators(m_report.fileName) + QStringLiteral("    ") +
                         m_report.summaryText());
}

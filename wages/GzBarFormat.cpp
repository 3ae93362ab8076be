/*
 * A dialog for editing pay-slip templates: a template is chosen by name, and the dialog edits its
 * column list, its fonts and heights, the text boxes of its title line and footer, and its page
 * setup. All of this lives in one PaySlipLayout, m_layout. Every widget edit writes into m_layout,
 * and refreshPreview then parses the layout's text into a BandReport and renders it with a
 * QPrintPreviewWidget, using m_shown (the first slips of the month, or three made-up workers). The
 * flag m_showing stops widget signals from writing back while widgets are being filled from the
 * layout. A template counts as changed while its text differs from m_saved, and switching or
 * closing then asks about saving.
 */
#include "wages/GzBarFormat.h"

#include "shell/Application.h"
#include "shell/EnterMovesOn.h"
#include "shell/Input.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/DBFun.h"
#include "store/PermissionId.h"
#include "store/Session.h"
#include "store/SystemParams.h"
#include "wages/PaySlipTemplates.h"
#include "wages/WageItems.h"
#include "wages/WageSheet.h"
#include "wages/WageSheetModel.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Caps m_shown.rowCount, so a month with 40 workers previews 12 slips and the label reads
// "前12名员工（共40名）". m_table keeps all 40 rows for the check made on save.
constexpr int kPreviewSlips = 12; // two pages of the standard slip
// The upper bound in millimetres both for a box's place or width edited in millimetres and for a
// column width typed into the table; fieldWidthTyped refuses anything above it.
constexpr double kLargestWidth = 400;

// The faces offered in every font box; a face read from a file that is not listed here is appended
// by showFamily.
const QStringList kFamilies{QStringLiteral("宋体"), QStringLiteral("黑体")};
// Matched by text against the layout's page size; a size not in this list disables the box in
// showLayout and is left as the file has it.
const QStringList kPageSizes{QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("B5"), QStringLiteral("A3"),
                             QStringLiteral("Letter")};

// autoDefault is off so that Enter in the dialog does not click whichever button last had focus.
QPushButton *button(const QString &name, const QString &caption, const QString &tip)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setToolTip(tip);
    return b;
}

// A key for a button, working anywhere inside the page it sits on.
void keyFor(QPushButton *b, const QKeySequence &key, QWidget *where)
{
    // WidgetWithChildrenShortcut makes the key fire only while focus is inside `where`. This lets
    // Ctrl+N, Ctrl+Up and Ctrl+Down be bound on the table page and again on each box editor
    // without clashing, since only one tab page holds focus.
    auto *shortcut = new QShortcut(key, where);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, b, &QPushButton::click);
}

QComboBox *familyBox(const QString &name)
{
    auto *c = new QComboBox;
    c->setObjectName(name);
    c->addItems(kFamilies);
    return c;
}

// With keyboard tracking off, valueChanged comes on Enter, on leaving the box or on an arrow step,
// not on every keystroke, so typing "12.5" rebuilds the preview once rather than four times.
QDoubleSpinBox *sizeBox(const QString &name, double min, double max, const QString &suffix, int decimals = 1)
{
    auto *s = new QDoubleSpinBox;
    s->setObjectName(name);
    s->setRange(min, max);
    s->setDecimals(decimals);
    s->setSuffix(suffix);
    s->setKeyboardTracking(false);
    return s;
}

void showFamily(QComboBox *box, const QString &family)
{
    if (box->findText(family) < 0)
        box->addItem(family); // a face written into the file by hand stays as it is
    box->setCurrentText(family);
}

// Zero or a negative width reads as "按工资表", and fieldWidthTyped maps that text back to 0.
// Otherwise up to six significant digits are shown, so 12.5 becomes "12.5".
QString widthText(double mm)
{
    return mm > 0 ? QString::number(mm, 'g', 6) : QStringLiteral("按工资表");
}

} // namespace

// The text boxes of the title line or the footer: a list, left to right, and the chosen box's
// text, place, width, font and alignment.
class SlipBoxEditor : public QWidget {
public:
    // prefix gives each widget its object name (for example "titleText" or "footerBoxes"), so the
    // two editors on the title and footer pages can be told apart. band picks which band of the
    // shared layout this editor reads and writes.
    SlipBoxEditor(const QString &prefix, const QString &what, PaySlipLayout::Band band)
        : m_band(band)
    {
        const auto named = [&prefix](QWidget *w, const char *name) {
            w->setObjectName(prefix + QString::fromLatin1(name));
            return w;
        };
        list = new QListWidget;
        named(list, "Boxes");
        edtText = new QLineEdit;
        named(edtText, "Text");
        edtText->setToolTip(QStringLiteral("文字中可以用[company]单位、[month]工资月份、[wkcode]员工代码、"
                                           "[wkname]员工姓名、[bmname]部门名称"));
        // The fields, put in where the caret is: from the menu of the button (Space opens it,
        // the arrows and Enter choose).
        btnInsert = button(prefix + QStringLiteral("Insert"), QStringLiteral("插入字段"),
                           QStringLiteral("在文字中插入单位、月份或员工的字段（Ctrl+I）"));
        auto *menu = new QMenu(btnInsert);
        const QList<QPair<QString, QString>> fields{{QStringLiteral("单位名称"), QStringLiteral("company")},
                                                    {QStringLiteral("工资月份"), QStringLiteral("month")},
                                                    {QStringLiteral("员工代码"), QStringLiteral("wkcode")},
                                                    {QStringLiteral("员工姓名"), QStringLiteral("wkname")},
                                                    {QStringLiteral("部门名称"), QStringLiteral("bmname")}};
        for (const auto &f : fields) {
            QAction *a = menu->addAction(QStringLiteral("%1 [%2]").arg(f.first, f.second));
            a->setObjectName(prefix + QStringLiteral("Insert_") + f.second);
            const QString field = QLatin1Char('[') + f.second + QLatin1Char(']');
            // Does nothing while no box is chosen. Otherwise the token, e.g. "[month]", goes in at
            // the caret, and boxEdited then stores the whole box and relabels its list row.
            QObject::connect(a, &QAction::triggered, this, [this, field] {
                if (list->currentRow() < 0)
                    return;
                edtText->insert(field);
                edtText->setFocus();
                boxEdited();
            });
        }
        btnInsert->setMenu(menu);
        // Starts as a percentage from 0 to 100; showBox switches the suffix and maximum to
        // millimetres for a box whose place is stored in millimetres.
        spnX = sizeBox(prefix + QStringLiteral("X"), 0, 100, QStringLiteral(" %"));
        spnWidth = sizeBox(prefix + QStringLiteral("Width"), 0, 100, QStringLiteral(" %"));
        // A width of 0 in this box stands for a box that runs to the right edge; boxEdited stores
        // it as -1 and showBox turns -1 back into 0.
        spnWidth->setSpecialValueText(QStringLiteral("到右边"));
        cboFamily = familyBox(prefix + QStringLiteral("Family"));
        spnSize = sizeBox(prefix + QStringLiteral("Size"), 4, 72, QStringLiteral(" 磅"));
        chkBold = new QCheckBox(QStringLiteral("粗体"));
        named(chkBold, "Bold");
        cboAlign = new QComboBox;
        named(cboAlign, "Align");
        cboAlign->addItem(QStringLiteral("靠左"), QStringLiteral("left"));
        cboAlign->addItem(QStringLiteral("居中"), QStringLiteral("center"));
        cboAlign->addItem(QStringLiteral("靠右"), QStringLiteral("right"));
        spnHeight = sizeBox(prefix + QStringLiteral("Height"), 0, 100, QStringLiteral(" 毫米"));
        btnAdd = button(prefix + QStringLiteral("Add"), QStringLiteral("增加"),
                        QStringLiteral("增加一个文字框（Ctrl+N）"));
        btnRemove = button(prefix + QStringLiteral("Remove"), QStringLiteral("移除"),
                           QStringLiteral("移除选中的文字框（Delete）"));
        btnLeft = button(prefix + QStringLiteral("Left"), QStringLiteral("左移"),
                         QStringLiteral("与左边的文字框交换位置（Ctrl+↑）"));
        btnRight = button(prefix + QStringLiteral("Right"), QStringLiteral("右移"),
                          QStringLiteral("与右边的文字框交换位置（Ctrl+↓）"));

        auto *form = new QFormLayout;
        auto *textRow = new QHBoxLayout;
        textRow->addWidget(edtText, 1);
        textRow->addWidget(btnInsert);
        form->addRow(QStringLiteral("文字"), textRow);
        auto *place = new QHBoxLayout;
        place->addWidget(spnX, 1);
        place->addWidget(new QLabel(QStringLiteral("宽度")));
        place->addWidget(spnWidth, 1);
        form->addRow(QStringLiteral("位置"), place);
        auto *font = new QHBoxLayout;
        font->addWidget(cboFamily, 1);
        font->addWidget(spnSize, 1);
        font->addWidget(chkBold);
        form->addRow(QStringLiteral("字体"), font);
        form->addRow(QStringLiteral("对齐"), cboAlign);
        auto *buttons = new QHBoxLayout;
        for (QPushButton *b : {btnAdd, btnRemove, btnLeft, btnRight})
            buttons->addWidget(b);
        auto *height = new QFormLayout;
        height->addRow(QStringLiteral("%1高度").arg(what), spnHeight);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(height);
        layout->addWidget(list, 1);
        layout->addLayout(buttons);
        layout->addLayout(form);

        keyFor(btnAdd, QKeySequence(Qt::CTRL | Qt::Key_N), this);
        keyFor(btnInsert, QKeySequence(Qt::CTRL | Qt::Key_I), this);
        keyFor(btnLeft, QKeySequence(Qt::CTRL | Qt::Key_Up), this);
        keyFor(btnRight, QKeySequence(Qt::CTRL | Qt::Key_Down), this);
        // Delete is bound to the list itself only, so pressing Delete while editing the text box
        // deletes characters, not the box.
        auto *remove = new QShortcut(QKeySequence(Qt::Key_Delete), list);
        remove->setContext(Qt::WidgetShortcut);
        QObject::connect(remove, &QShortcut::activated, btnRemove, &QPushButton::click);

        QObject::connect(list, &QListWidget::currentRowChanged, this, [this] { showBox(); });
        const auto edited = [this] { boxEdited(); };
        QObject::connect(edtText, &QLineEdit::textEdited, this, edited);
        QObject::connect(spnX, &QDoubleSpinBox::valueChanged, this, edited);
        QObject::connect(spnWidth, &QDoubleSpinBox::valueChanged, this, edited);
        QObject::connect(cboFamily, &QComboBox::currentTextChanged, this, edited);
        QObject::connect(spnSize, &QDoubleSpinBox::valueChanged, this, edited);
        QObject::connect(chkBold, &QCheckBox::toggled, this, edited);
        QObject::connect(cboAlign, &QComboBox::currentIndexChanged, this, edited);
        // The band height goes straight into the layout; it is skipped while showBand itself sets
        // the value.
        QObject::connect(spnHeight, &QDoubleSpinBox::valueChanged, this, [this](double mm) {
            if (m_showing)
                return;
            m_layout->setBandHeight(m_band, mm);
            m_changed();
        });
        // Appends an empty box at the end of the band, chooses it as the last row, and puts the
        // caret in its text.
        QObject::connect(btnAdd, &QPushButton::clicked, this, [this] {
            m_layout->addBox(m_band, SlipBox{});
            showBand(int(m_layout->boxes(m_band).size()) - 1);
            edtText->setFocus();
            m_changed();
        });
        // After removing a box, the row stays where it was, clamped to the new last row. Removing
        // row 2 of 3 chooses row 1; removing the only box gives -1, and showBand disables the
        // editing widgets.
        QObject::connect(btnRemove, &QPushButton::clicked, this, [this] {
            const int row = list->currentRow();
            if (row < 0)
                return;
            m_layout->removeBox(m_band, row);
            showBand(std::min(row, int(m_layout->boxes(m_band).size()) - 1));
            m_changed();
        });
        QObject::connect(btnLeft, &QPushButton::clicked, this, [this] { move(-1); });
        QObject::connect(btnRight, &QPushButton::clicked, this, [this] { move(1); });
    }

    // Must be called before showBand or any edit, because m_layout starts null and every handler
    // dereferences it. The changed callback is called after each edit that reaches the layout.
    void attach(PaySlipLayout *layout, std::function<void()> changed)
    {
        m_layout = layout;
        m_changed = std::move(changed);
    }

    // The band as the template has it, with the box at row chosen.
    void showBand(int row)
    {
        // m_showing stays set while the list and height are refilled, so spnHeight's valueChanged
        // does not write the value back. It is cleared before the row is chosen because showBox
        // manages the flag itself.
        m_showing = true;
        const QList<SlipBox> boxes = m_layout->boxes(m_band);
        list->clear();
        for (const SlipBox &b : boxes)
            list->addItem(b.text.isEmpty() ? QStringLiteral("（空）") : b.text);
        spnHeight->setValue(m_layout->bandHeight(m_band));
        m_showing = false;
        // A row past the end goes to the last box, and an empty band gives clamp(0, -1, -1) = -1.
        // showBox is also called directly, because setCurrentRow emits nothing when the row is
        // unchanged.
        list->setCurrentRow(std::clamp(row, -1, int(boxes.size()) - 1));
        showBox();
    }

    QListWidget *list;
    QLineEdit *edtText;
    QPushButton *btnInsert;
    QDoubleSpinBox *spnX, *spnWidth, *spnSize, *spnHeight;
    QComboBox *cboFamily, *cboAlign;
    QCheckBox *chkBold;
    QPushButton *btnAdd, *btnRemove, *btnLeft, *btnRight;

private:
    // Enables the editing widgets only when a row maps to a stored box. Left is disabled on the
    // first box and right on the last.
    void showBox()
    {
        const int row = list->currentRow();
        const QList<SlipBox> boxes = m_layout->boxes(m_band);
        const bool any = row >= 0 && row < boxes.size();
        for (QWidget *w : std::initializer_list<QWidget *>{edtText, btnInsert, spnX, spnWidth, cboFamily, spnSize,
                                                           chkBold, cboAlign, btnRemove})
            w->setEnabled(any);
        btnLeft->setEnabled(any && row > 0);
        btnRight->setEnabled(any && row + 1 < boxes.size());
        if (!any)
            return;
        // Each setter below emits a signal wired to boxEdited, which would rebuild the box from
        // half-updated widgets and store it; m_showing blocks that until every widget shows this
        // box.
        m_showing = true;
        const SlipBox &b = boxes[row];
        edtText->setText(b.text);
        // A place or width written in millimetres is edited in millimetres.
        spnX->setSuffix(b.xPercent ? QStringLiteral(" %") : QStringLiteral(" 毫米"));
        spnX->setMaximum(b.xPercent ? 100 : kLargestWidth);
        spnX->setValue(b.x);
        spnWidth->setSuffix(b.widthPercent ? QStringLiteral(" %") : QStringLiteral(" 毫米"));
        spnWidth->setMaximum(b.widthPercent ? 100 : kLargestWidth);
        // A negative stored width (to the right edge) shows as 0, that is as "到右边".
        spnWidth->setValue(b.width < 0 ? 0 : b.width);
        showFamily(cboFamily, b.font.family);
        spnSize->setValue(b.font.size);
        chkBold->setChecked(b.font.bold);
        // An alignment not among the three shows as 靠左, and any later edit of this box stores
        // "left".
        cboAlign->setCurrentIndex(std::max(0, cboAlign->findData(b.align)));
        m_showing = false;
    }

    // Rebuilds the whole box from every widget, not only the one that changed. It starts from the
    // stored box, so fields with no widget here, such as whether x and width are percentages, are
    // kept as they are.
    void boxEdited()
    {
        const int row = list->currentRow();
        if (m_showing || row < 0)
            return;
        SlipBox b = m_layout->boxes(m_band).value(row);
        b.text = edtText->text();
        b.x = spnX->value();
        b.width = spnWidth->value() > 0 ? spnWidth->value() : -1;
        b.font = SlipFont{cboFamily->currentText(), spnSize->value(), chkBold->isChecked()};
        b.align = cboAlign->currentData().toString();
        m_layout->setBox(m_band, row, b);
        list->currentItem()->setText(b.text.isEmpty() ? QStringLiteral("（空）") : b.text);
        m_changed();
    }

    // left is the first index of the adjacent pair to swap: row 2 with step -1 gives left 1, boxes
    // 1 and 2 change places, and box 2 stays chosen at its new row 1. Row 0 with step -1, or the
    // last row with step 1, leaves the band as it is.
    void move(int step)
    {
        const int row = list->currentRow();
        const int left = step < 0 ? row - 1 : row;
        if (row < 0 || left < 0 || left + 1 >= list->count())
            return;
        m_layout->swapBoxes(m_band, left);
        showBand(row + step);
        m_changed();
    }

    PaySlipLayout::Band m_band;
    PaySlipLayout *m_layout = nullptr;
    std::function<void()> m_changed;
    bool m_showing = false;
};

// Each widget is built first, and only then are the signals wired and the month and template
// loaded. So the first open fills widgets that already exist, and loading fires no handlers on
// half-built pages.
TfrmGzBarFormat::TfrmGzBarFormat(Session &session, QWidget *parent)
    : QDialog(parent), m_db(session.database()), m_appDir(AppPaths::exeDir()),
      m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("frmGzBarFormat"));
    setWindowTitle(QStringLiteral("工资条格式"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // The preview shows the pages as a PDF file of them would be (the slips' own device), not
    // as the machine's default printer would cut them.
    m_printer->setOutputFormat(QPrinter::PdfFormat);

    // The template, by name.
    cboName = new QComboBox;
    cboName->setObjectName(QStringLiteral("cboName"));
    cboName->setMinimumContentsLength(12);
    auto *nameLabel = new QLabel(QStringLiteral("格式名称(&M)"));
    nameLabel->setBuddy(cboName);
    btnSaveAs = button(QStringLiteral("btnSaveAs"), QStringLiteral("另存为..."),
                       QStringLiteral("以新的名称保存这个格式（Ctrl+Shift+S）"));
    btnDelete = button(QStringLiteral("btnDelete"), QStringLiteral("删除格式"),
                       QStringLiteral("删除这个格式，文件移到备份文件夹（Ctrl+Shift+D）"));
    auto *top = new QHBoxLayout;
    top->addWidget(nameLabel);
    top->addWidget(cboName);
    top->addWidget(btnSaveAs);
    top->addWidget(btnDelete);
    top->addStretch(1);

    // The table: its columns in order with their widths, and the fonts of titles and values.
    auto *tablePage = new QWidget;
    tablePage->setObjectName(QStringLiteral("pgTable"));
    chkSheetColumns = new QCheckBox(QStringLiteral("与工资表中显示的列相同"));
    chkSheetColumns->setObjectName(QStringLiteral("chkSheetColumns"));
    chkSheetColumns->setToolTip(QStringLiteral("打印工资数据窗口中设置为显示的列，按其顺序和宽度"));
    lstFields = new QTableWidget(0, 2);
    lstFields->setObjectName(QStringLiteral("lstFields"));
    lstFields->setHorizontalHeaderLabels({QStringLiteral("列"), QStringLiteral("宽度(毫米)")});
    lstFields->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstFields->verticalHeader()->hide();
    lstFields->verticalHeader()->setDefaultSectionSize(lstFields->fontMetrics().height() + 8);
    lstFields->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstFields->setSelectionMode(QAbstractItemView::SingleSelection);
    lstFields->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    lstFields->setTabKeyNavigation(false);
    lstFields->setToolTip(QStringLiteral("宽度填0或空为按工资表中的宽度；金额和名字放不下时列会自动加宽"));
    cboAddField = new QComboBox;
    cboAddField->setObjectName(QStringLiteral("cboAddField"));
    btnAddField = button(QStringLiteral("btnAddField"), QStringLiteral("增加"),
                         QStringLiteral("把左边选中的列加到工资条上（Ctrl+N）"));
    btnRemoveField = button(QStringLiteral("btnRemoveField"), QStringLiteral("移除"),
                            QStringLiteral("从工资条上移除选中的列（Delete）"));
    btnFieldUp = button(QStringLiteral("btnFieldUp"), QStringLiteral("上移"), QStringLiteral("选中的列前移（Ctrl+↑）"));
    btnFieldDown = button(QStringLiteral("btnFieldDown"), QStringLiteral("下移"), QStringLiteral("选中的列后移（Ctrl+↓）"));
    auto *fieldButtons = new QHBoxLayout;
    fieldButtons->addWidget(cboAddField, 1);
    for (QPushButton *b : {btnAddField, btnRemoveField, btnFieldUp, btnFieldDown})
        fieldButtons->addWidget(b);
    cboHeadFamily = familyBox(QStringLiteral("cboHeadFamily"));
    spnHeadSize = sizeBox(QStringLiteral("spnHeadSize"), 4, 72, QStringLiteral(" 磅"));
    chkHeadBold = new QCheckBox(QStringLiteral("粗体"));
    chkHeadBold->setObjectName(QStringLiteral("chkHeadBold"));
    spnHeadHeight = sizeBox(QStringLiteral("spnHeadHeight"), 1, 100, QStringLiteral(" 毫米"));
    cboCellFamily = familyBox(QStringLiteral("cboCellFamily"));
    spnCellSize = sizeBox(QStringLiteral("spnCellSize"), 4, 72, QStringLiteral(" 磅"));
    chkCellBold = new QCheckBox(QStringLiteral("粗体"));
    chkCellBold->setObjectName(QStringLiteral("chkCellBold"));
    spnCellHeight = sizeBox(QStringLiteral("spnCellHeight"), 1, 100, QStringLiteral(" 毫米"));
    cboFormat = new QComboBox;
    cboFormat->setObjectName(QStringLiteral("cboFormat"));
    cboFormat->addItem(QStringLiteral("0.00"), QStringLiteral("0.00"));
    cboFormat->addItem(QStringLiteral("#,##0.00（千位分隔）"), QStringLiteral("#,##0.00"));
    cboFormat->addItem(QStringLiteral("0"), QStringLiteral("0"));
    cboFormat->addItem(QStringLiteral("原样"), QString());
    auto *fonts = new QFormLayout;
    const auto row = [](std::initializer_list<QWidget *> widgets) {
        auto *r = new QHBoxLayout;
        for (QWidget *w : widgets)
            r->addWidget(w);
        r->addStretch(1);
        return r;
    };
    fonts->addRow(QStringLiteral("项目名称"), row({cboHeadFamily, spnHeadSize, chkHeadBold, spnHeadHeight}));
    fonts->addRow(QStringLiteral("金额"), row({cboCellFamily, spnCellSize, chkCellBold, spnCellHeight}));
    fonts->addRow(QStringLiteral("金额格式"), cboFormat);
    auto *tableLayout = new QVBoxLayout(tablePage);
    tableLayout->addWidget(chkSheetColumns);
    tableLayout->addWidget(lstFields, 1);
    tableLayout->addLayout(fieldButtons);
    tableLayout->addLayout(fonts);
    keyFor(btnAddField, QKeySequence(Qt::CTRL | Qt::Key_N), tablePage);
    keyFor(btnFieldUp, QKeySequence(Qt::CTRL | Qt::Key_Up), tablePage);
    keyFor(btnFieldDown, QKeySequence(Qt::CTRL | Qt::Key_Down), tablePage);
    auto *removeKey = new QShortcut(QKeySequence(Qt::Key_Delete), lstFields);
    removeKey->setContext(Qt::WidgetShortcut);
    connect(removeKey, &QShortcut::activated, btnRemoveField, &QPushButton::click);

    m_title = new SlipBoxEditor(QStringLiteral("title"), QStringLiteral("标题行"), PaySlipLayout::Band::Title);
    m_footer = new SlipBoxEditor(QStringLiteral("footer"), QStringLiteral("页脚"), PaySlipLayout::Band::Footer);
    m_title->setObjectName(QStringLiteral("pgTitle"));
    m_footer->setObjectName(QStringLiteral("pgFooter"));
    m_title->attach(&m_layout, [this] { changed(); });
    m_footer->attach(&m_layout, [this] { changed(); });

    // The page.
    auto *pagePage = new QWidget;
    pagePage->setObjectName(QStringLiteral("pgPage"));
    cboPageSize = new QComboBox;
    cboPageSize->setObjectName(QStringLiteral("cboPageSize"));
    cboPageSize->addItems(kPageSizes);
    cboOrientation = new QComboBox;
    cboOrientation->setObjectName(QStringLiteral("cboOrientation"));
    cboOrientation->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    spnPerPage = new QSpinBox;
    spnPerPage->setObjectName(QStringLiteral("spnPerPage"));
    spnPerPage->setRange(0, 100);
    spnPerPage->setSpecialValueText(QStringLiteral("排满为止"));
    spnPerPage->setSuffix(QStringLiteral(" 张"));
    spnPerPage->setKeyboardTracking(false);
    spnGap = sizeBox(QStringLiteral("spnGap"), 0, 200, QStringLiteral(" 毫米"));
    cboCutStyle = new QComboBox;
    cboCutStyle->setObjectName(QStringLiteral("cboCutStyle"));
    cboCutStyle->addItem(QStringLiteral("虚线"), QStringLiteral("dash"));
    cboCutStyle->addItem(QStringLiteral("点线"), QStringLiteral("dot"));
    cboCutStyle->addItem(QStringLiteral("实线"), QStringLiteral("solid"));
    cboCutStyle->addItem(QStringLiteral("不画"), QStringLiteral("none"));
    auto *pageForm = new QFormLayout(pagePage);
    pageForm->addRow(QStringLiteral("纸张"), cboPageSize);
    pageForm->addRow(QStringLiteral("方向"), cboOrientation);
    pageForm->addRow(QStringLiteral("每页张数"), spnPerPage);
    pageForm->addRow(QStringLiteral("工资条间隔"), spnGap);
    pageForm->addRow(QStringLiteral("剪切线"), cboCutStyle);

    tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->addTab(tablePage, QStringLiteral("表格"));
    tabs->addTab(m_title, QStringLiteral("标题行"));
    tabs->addTab(m_footer, QStringLiteral("页脚"));
    tabs->addTab(pagePage, QStringLiteral("页面"));

    // The preview, through the renderer that prints the slips.
    lblPreview = new QLabel;
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    lblPreview->setWordWrap(true);
    preview = new QPrintPreviewWidget(m_printer.get());
    preview->setObjectName(QStringLiteral("preview"));
    preview->setFocusPolicy(Qt::NoFocus);
    // While the template does not parse or check, m_report is null and nothing is drawn. Each
    // render increments m_previews and draws the capped rows of m_shown through the report that
    // prints the real slips; a failure inside is handled by Guarded.
    connect(preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *p) {
        if (!m_report)
            return;
        Guarded([&] {
            ++m_previews;
            m_report->render(p, PaySlips::reportData(m_shown, *m_report));
        });
    });
    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(lblPreview);
    rightLayout->addWidget(preview, 1);
    auto *split = new QSplitter;
    split->setObjectName(QStringLiteral("split"));
    split->addWidget(tabs);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);

    btnSave = button(QStringLiteral("btnSave"), QStringLiteral("保存"), QStringLiteral("保存这个格式（Ctrl+S）"));
    btnClose = button(QStringLiteral("btnClose"), QStringLiteral("关闭"), QStringLiteral("关闭窗口（Esc）"));
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnSave);
    bottom->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);
    resize(1180, 760);
    split->setSizes({440, 740});
    InstallEnterMovesOn(this);

    // These keys are bound on the whole dialog, so they work from any tab page.
    for (const auto &[b, key] : {std::pair{btnSave, QKeySequence(Qt::CTRL | Qt::Key_S)},
                                 std::pair{btnSaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
                                 std::pair{btnDelete, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)}})
        keyFor(b, key, this);

    ConnectGuarded(btnSave, &QPushButton::clicked, this, &TfrmGzBarFormat::btnSaveClick);
    ConnectGuarded(btnSaveAs, &QPushButton::clicked, this, &TfrmGzBarFormat::btnSaveAsClick);
    ConnectGuarded(btnDelete, &QPushButton::clicked, this, &TfrmGzBarFormat::btnDeleteClick);
    // The close button goes through cancelAllowed, like Esc and the window's own close, so changes
    // not saved are asked about.
    connect(btnClose, &QPushButton::clicked, this, [this] {
        if (cancelAllowed())
            reject();
    });
    // Choosing the name already shown does nothing. When open refuses (unsaved changes kept, or a
    // damaged file), the combo goes back to the template still being edited.
    ConnectGuarded(cboName, &QComboBox::activated, this, [this] {
        const QString wanted = cboName->currentText();
        if (wanted != m_name && !open(wanted))
            cboName->setCurrentText(m_name);
    });
    // Ticked stores an empty field list, which means the slip follows the sheet's shown columns.
    // Unticked stores currentFields(): because the layout's own list is empty at that moment, the
    // sheet's shown columns are copied in as an explicit list with every width 0.
    ConnectGuarded(chkSheetColumns, &QCheckBox::toggled, this, [this](bool sheet) {
        if (m_showing)
            return;
        setFields(sheet ? QList<BandField>() : currentFields());
    });
    ConnectGuarded(btnAddField, &QPushButton::clicked, this, &TfrmGzBarFormat::addField);
    ConnectGuarded(btnRemoveField, &QPushButton::clicked, this, &TfrmGzBarFormat::removeField);
    ConnectGuarded(btnFieldUp, &QPushButton::clicked, this, [this] { moveField(-1); });
    ConnectGuarded(btnFieldDown, &QPushButton::clicked, this, [this] { moveField(1); });
    // Taken once the cell's editor has closed: the list is filled anew from the template.
    connect(lstFields, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_showing || item->column() != 1)
            return;
        const int row = item->row();
        // Deferred, because fieldWidthTyped ends in showFields, which calls setItem on this cell;
        // setItem deletes the cell's old item, the very item whose signal is still being
        // delivered.
        QTimer::singleShot(0, this, [this, row] { Guarded([&] { fieldWidthTyped(row); }); });
    });
    const auto edited = [this] { changed(); };
    // Every appearance widget goes to changed, which reads all of them again, so the handler does
    // not depend on which one fired.
    for (QComboBox *c : {cboHeadFamily, cboCellFamily, cboFormat, cboPageSize, cboOrientation, cboCutStyle})
        ConnectGuarded(c, &QComboBox::currentIndexChanged, this, edited);
    for (QDoubleSpinBox *s : {spnHeadSize, spnCellSize, spnHeadHeight, spnCellHeight, spnGap})
        ConnectGuarded(s, &QDoubleSpinBox::valueChanged, this, edited);
    for (QCheckBox *c : {chkHeadBold, chkCellBold})
        ConnectGuarded(c, &QCheckBox::toggled, this, edited);
    ConnectGuarded(spnPerPage, &QSpinBox::valueChanged, this, edited);

    // The month comes first, because open reaches showFields (which reads m_table) and
    // refreshPreview (which reads m_shown). The template chosen for printing slips is opened, and
    // if it is damaged open falls back to the standard one.
    Guarded([&] {
        loadMonth(session);
        const QString start = PaySlipTemplates::chosen(m_appDir);
        fillNames(start);
        open(start);
    });
    lstFields->setFocus();
}

TfrmGzBarFormat::~TfrmGzBarFormat() = default;

// The month the preview shows and a save is checked with: as the wage window shows it, without
// preparing or writing anything.
void TfrmGzBarFormat::loadMonth(Session &session)
{
    // The business date's month if it has wage data, otherwise the latest month LatestWageMonth
    // finds. The sheet is only loaded, with Prepare::Never, so opening this window prepares or
    // writes nothing.
    const QDate today = session.BusinessDate();
    WageMonth month{today.year(), today.month()};
    if (!WageMonthExists(m_db, month))
        month = LatestWageMonth(m_db, today);
    const QString company = SystemParams::companyName(m_db);
    QString note;
    if (!session.hasPermission(PrintWagesPermission)) {
        note = QStringLiteral("（没有打印工资条的权限，预览用示例数据）");
    } else if (WageMonthExists(m_db, month)) {
        try {
            m_sheet = std::make_unique<WageSheet>(m_db);
            m_model = std::make_unique<WageSheetModel>(m_sheet.get());
            m_sheet->load(month, WageSheet::Prepare::Never);
            PaySlips::applySheetColumns(*m_model, QDir(m_appDir).filePath(QStringLiteral("config.ini")));
            m_table = PaySlipTable::fromSheet(*m_model, month, company);
        } catch (const DbError &) {
            throw;
        } catch (const AppError &e) {
            note = QStringLiteral("（%1，预览用示例数据）").arg(e.message());
            m_model.reset();
            m_sheet.reset();
        }
    } else {
        note = QStringLiteral("（还没有工资数据，预览用示例数据）");
    }
    // m_model is set only when the month's sheet loaded, so this path covers a missing permission,
    // a month without data and a load that failed.
    if (!m_model) {
        // Three made-up workers with the items as they are defined now.
        m_table = PaySlipTable();
        m_table.year = month.year;
        m_table.month = month.month;
        m_table.company = company.isEmpty() ? QStringLiteral("某某厂") : company;
        for (const QString &f : PaySlips::workerFields())
            m_table.columns << PaySlipColumn{PaySlips::workerFieldTitle(f), f == QLatin1String("sex") ? 40 : 70, f,
                                             true};
        const QList<WageItem> items = WageItems::list(m_db);
        for (const WageItem &item : items)
            m_table.columns << PaySlipColumn{item.xmname, WageSheetModel::ItemWidth, item.fname, true};
        const QStringList names{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
        for (int r = 0; r < names.size(); ++r) {
            // Each sample row holds four worker values and then one amount per item. The code is
            // r+1 padded to four digits, and the amounts are 1234.56×(r+1)+i, so the second worker
            // (r=1) has "0002" and a third item (i=2) of 2469.12+2 = 2471.12.
            QList<QVariant> values{QStringLiteral("一车间"), QStringLiteral("%1").arg(r + 1, 4, 10, QLatin1Char('0')),
                                   names[r], r == 1 ? QStringLiteral("女") : QStringLiteral("男")};
            for (qsizetype i = 0; i < items.size(); ++i)
                values << QVariant(1234.56 * (r + 1) + double(i));
            m_sample << values;
        }
        m_table.rowCount = int(m_sample.size());
        // The lambda reads m_sample through this; m_shown copies it below, so both copies read the
        // dialog's own rows.
        m_table.value = [this](int row, int column) { return m_sample.at(row).at(column); };
    }
    m_shown = m_table;
    // Only m_shown is capped. m_table keeps every row for saveAs and for the lists of columns.
    m_shown.rowCount = std::min(m_table.rowCount, kPreviewSlips);
    m_previewText = m_model ? QStringLiteral("预览：%1的前%2名员工（共%3名）")
                                  .arg(PaySlips::monthText(month))
                                  .arg(m_shown.rowCount)
                                  .arg(m_table.rowCount)
                            : QStringLiteral("预览") + note;
    lblPreview->setText(m_previewText);
}

// Signals are blocked while the list is rebuilt, so filling it does not reach the handlers. Delete
// is disabled for the standard template, which btnDeleteClick refuses anyway.
void TfrmGzBarFormat::fillNames(const QString &select)
{
    const QSignalBlocker block(cboName);
    cboName->clear();
    cboName->addItems(PaySlipTemplates::names(m_appDir));
    cboName->setCurrentText(select);
    btnDelete->setEnabled(select != PaySlipTemplates::standardName());
}

// Asks about the current template's changes first. The question is skipped when m_name is empty,
// which it is at startup and right after a delete. parseTemplate validates the text the way
// printing reads it; fromText makes the editable layout.
bool TfrmGzBarFormat::open(const QString &name)
{
    if (!m_name.isEmpty() && !cancelAllowed())
        return false;
    const QByteArray text = PaySlipTemplates::read(m_appDir, name);
    const QString file = PaySlipTemplates::fileOf(m_appDir, name);
    try {
        PaySlips::parseTemplate(text, file);
        m_layout = PaySlipLayout::fromText(text);
    } catch (const AppError &e) {
        const QString fault = text.isEmpty()
                                  ? QStringLiteral("找不到工资条模板文件：%1").arg(QDir::toNativeSeparators(file))
                                  : e.message();
        // Chosen in the window: told, and the window keeps the template it shows.
        if (!m_name.isEmpty()) {
            Msg::error(fault);
            return false;
        }
        // Opening with the template chosen for the slips: when that one is damaged, the standard
        // is shown instead; when the standard itself is missing or damaged (an installation
        // without its template), the window says so above the preview and has nothing to edit.
        if (name != PaySlipTemplates::standardName()) {
            Msg::error(fault);
            // m_name is still empty here, so if the standard template fails too, the next call
            // takes the branch below and the recursion ends there.
            return open(PaySlipTemplates::standardName());
        }
        // m_read still gets the text as it was read; the tabs and both save buttons are disabled,
        // so nothing can be edited or saved while the fault is shown.
        m_name = name;
        m_read = text;
        fillNames(name);
        tabs->setEnabled(false);
        btnSave->setEnabled(false);
        btnSaveAs->setEnabled(false);
        lblPreview->setStyleSheet(QStringLiteral("color: #b00000"));
        lblPreview->setText(fault);
        return false;
    }
    tabs->setEnabled(true);
    btnSave->setEnabled(true);
    btnSaveAs->setEnabled(true);
    m_name = name;
    m_read = text;
    // m_saved holds the layout's own text, not the file's bytes, so a file that merely lays its
    // text out differently does not count as changed. m_read keeps the bytes, which saveAs passes
    // on.
    m_saved = m_layout.toText();
    fillNames(name);
    showLayout();
    refreshPreview();
    return true;
}

// Every widget is set under m_showing, so no setter calls changed() midway. showFields saves and
// restores the flag itself, so it also works when called alone.
void TfrmGzBarFormat::showLayout()
{
    m_showing = true;
    showFields();
    const SlipFont head = m_layout.font(PaySlipLayout::Cell::Head);
    const SlipFont cell = m_layout.font(PaySlipLayout::Cell::Value);
    showFamily(cboHeadFamily, head.family);
    spnHeadSize->setValue(head.size);
    chkHeadBold->setChecked(head.bold);
    spnHeadHeight->setValue(m_layout.height(PaySlipLayout::Cell::Head));
    showFamily(cboCellFamily, cell.family);
    spnCellSize->setValue(cell.size);
    chkCellBold->setChecked(cell.bold);
    spnCellHeight->setValue(m_layout.height(PaySlipLayout::Cell::Value));
    const QString format = m_layout.valueFormat();
    if (cboFormat->findData(format) < 0)
        cboFormat->addItem(format, format);
    cboFormat->setCurrentIndex(cboFormat->findData(format));
    const int size = cboPageSize->findText(m_layout.pageSize());
    cboPageSize->setEnabled(size >= 0); // a size in millimetres is the file's own matter
    if (size >= 0)
        cboPageSize->setCurrentIndex(size);
    cboOrientation->setCurrentIndex(m_layout.landscape() ? 1 : 0);
    spnPerPage->setValue(m_layout.slipsPerPage());
    spnGap->setValue(m_layout.gap());
    // A cut style not in the list shows as the first entry, 虚线, and any later edit of the page
    // settings stores "dash".
    cboCutStyle->setCurrentIndex(std::max(0, cboCutStyle->findData(m_layout.cutStyle())));
    m_showing = false;
    // Each band opens with its first box chosen, or none when the band has no boxes.
    m_title->showBand(0);
    m_footer->showBand(0);
}

// The month's column title first, then a worker field's title, and otherwise the raw field marked
// as absent, e.g. a field "jj" not in this month shows as "jj（本月没有这一项）".
QString TfrmGzBarFormat::fieldTitle(const QString &field) const
{
    const int c = m_table.columnOf(field);
    if (c >= 0)
        return m_table.columns[c].title;
    const QString worker = PaySlips::workerFieldTitle(field);
    return worker.isEmpty() ? QStringLiteral("%1（本月没有这一项）").arg(field) : worker;
}

// The layout's own list, or, when that is empty (follow the sheet), the sheet's shown columns at
// width 0. Every edit of the list starts from this and stores an explicit list through setFields,
// so adding, removing, moving or resizing a column unticks 与工资表中显示的列相同.
QList<BandField> TfrmGzBarFormat::currentFields() const
{
    const QList<BandField> own = m_layout.fields();
    if (!own.isEmpty())
        return own;
    QList<BandField> shown;
    for (const PaySlipColumn &c : m_table.columns)
        if (c.shown)
            shown << BandField{c.field, 0};
    return shown;
}

void TfrmGzBarFormat::showFields()
{
    const bool wasShowing = m_showing;
    m_showing = true;
    const int current = lstFields->currentRow();
    const QList<BandField> fields = currentFields();
    // Ticked exactly when the layout has no list of its own.
    chkSheetColumns->setChecked(m_layout.fields().isEmpty());
    lstFields->setRowCount(int(fields.size()));
    for (int r = 0; r < fields.size(); ++r) {
        auto *title = new QTableWidgetItem(fieldTitle(fields[r].field));
        title->setFlags(title->flags() & ~Qt::ItemIsEditable);
        // Column 0 is read-only and carries the field key; only the width in column 1 can be
        // typed.
        title->setData(Qt::UserRole, fields[r].field);
        lstFields->setItem(r, 0, title);
        auto *width = new QTableWidgetItem(widthText(fields[r].width));
        width->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lstFields->setItem(r, 1, width);
    }
    cboAddField->clear();
    // Offers only the table's columns not already on the slip; with none left, adding is disabled.
    for (const PaySlipColumn &c : m_table.columns)
        if (std::none_of(fields.cbegin(), fields.cend(), [&](const BandField &f) { return f.field == c.field; }))
            cboAddField->addItem(c.title, c.field);
    btnAddField->setEnabled(cboAddField->count() > 0);
    cboAddField->setEnabled(cboAddField->count() > 0);
    // The row chosen before the refill is kept, clamped to the new length, so after removing the
    // last row the one before it is chosen.
    if (lstFields->rowCount() > 0)
        lstFields->setCurrentCell(std::clamp(current, 0, lstFields->rowCount() - 1), 0);
    m_showing = wasShowing;
}

void TfrmGzBarFormat::setFields(const QList<BandField> &fields)
{
    m_layout.setFields(fields);
    showFields();
    refreshPreview();
}

void TfrmGzBarFormat::moveField(int step)
{
    const int row = lstFields->currentRow();
    QList<BandField> fields = currentFields();
    if (row < 0 || row + step < 0 || row + step >= fields.size())
        return;
    // The current cell is moved before setFields because showFields keeps whatever row is current.
    // The second call puts the column back to at least 0, since the cell may have had none.
    fields.swapItemsAt(row, row + step);
    lstFields->setCurrentCell(row + step, lstFields->currentColumn());
    setFields(fields);
    lstFields->setCurrentCell(row + step, std::max(0, lstFields->currentColumn()));
}

void TfrmGzBarFormat::addField()
{
    const QString field = cboAddField->currentData().toString();
    if (field.isEmpty())
        return;
    QList<BandField> fields = currentFields();
    // Inserts after the chosen row, or at the end when none is chosen; the new field's width 0
    // means the sheet's width.
    const int at = lstFields->currentRow() < 0 ? int(fields.size()) : lstFields->currentRow() + 1;
    fields.insert(at, BandField{field, 0});
    setFields(fields);
    lstFields->setCurrentCell(at, 0);
}

void TfrmGzBarFormat::removeField()
{
    const int row = lstFields->currentRow();
    QList<BandField> fields = currentFields();
    if (row < 0 || row >= fields.size())
        return;
    // The last remaining column cannot be removed.
    if (fields.size() == 1) {
        Msg::refuse(QStringLiteral("工资条上至少要有一列"));
        return;
    }
    fields.removeAt(row);
    setFields(fields);
}

void TfrmGzBarFormat::fieldWidthTyped(int row)
{
    QList<BandField> fields = currentFields();
    if (row < 0 || row >= fields.size())
        return;
    // Empty text or "按工资表" mean 0, the sheet's width. "25" gives 25 mm, while "abc", "-3" or "500"
    // are refused, and showFields puts the old text back in the cell.
    QString text = lstFields->item(row, 1)->text().trimmed();
    if (text == widthText(0))
        text.clear();
    bool ok = text.isEmpty();
    const double mm = ok ? 0 : text.toDouble(&ok);
    if (!ok || mm < 0 || mm > kLargestWidth) {
        Msg::refuse(QStringLiteral("宽度应为0到%1之间的毫米数（0为按工资表中的宽度）").arg(kLargestWidth));
        showFields();
        return;
    }
    fields[row].width = mm;
    setFields(fields);
}

// Reads every appearance widget into the layout and refreshes the preview. It does nothing while
// the widgets are being filled from the layout.
void TfrmGzBarFormat::changed()
{
    if (m_showing)
        return;
    m_layout.setFont(PaySlipLayout::Cell::Head,
                     SlipFont{cboHeadFamily->currentText(), spnHeadSize->value(), chkHeadBold->isChecked()});
    m_layout.setFont(PaySlipLayout::Cell::Value,
                     SlipFont{cboCellFamily->currentText(), spnCellSize->value(), chkCellBold->isChecked()});
    // A height is written only when the box's value differs from the layout's by more than 1e-6.
    if (std::abs(spnHeadHeight->value() - m_layout.height(PaySlipLayout::Cell::Head)) > 1e-6)
        m_layout.setHeight(PaySlipLayout::Cell::Head, spnHeadHeight->value());
    if (std::abs(spnCellHeight->value() - m_layout.height(PaySlipLayout::Cell::Value)) > 1e-6)
        m_layout.setHeight(PaySlipLayout::Cell::Value, spnCellHeight->value());
    m_layout.setValueFormat(cboFormat->currentData().toString());
    // A disabled box means the file's page size is not in kPageSizes, and that size is kept.
    if (cboPageSize->isEnabled() && cboPageSize->currentText() != m_layout.pageSize())
        m_layout.setPageSize(cboPageSize->currentText());
    m_layout.setLandscape(cboOrientation->currentIndex() == 1);
    m_layout.setSlipsPerPage(spnPerPage->value());
    m_layout.setGap(spnGap->value());
    m_layout.setCutStyle(cboCutStyle->currentData().toString());
    refreshPreview();
}

// Parses the layout's text with the file name of the template being edited, then checks the report
// against the preview's data. A template that parses can still fail this check.
void TfrmGzBarFormat::refreshPreview()
{
    try {
        m_report = PaySlips::parseTemplate(m_layout.toText(), PaySlipTemplates::fileOf(m_appDir, m_name));
        m_report->check(PaySlips::reportData(m_shown, *m_report));
    } catch (const DbError &) {
        throw;
    } catch (const AppError &e) {
        // The preview keeps showing what was last right; what is wrong now is said above it.
        m_report.reset();
        lblPreview->setStyleSheet(QStringLiteral("color: #b00000"));
        lblPreview->setText(e.message().section(QLatin1Char('\n'), 1));
        return;
    }
    lblPreview->setStyleSheet(QString());
    lblPreview->setText(m_previewText);
    // The printer takes the template's page layout before the redraw, so the preview pages have
    // the template's size and orientation.
    m_printer->setPageLayout(m_report->pageLayout());
    preview->updatePreview();
}

// Compares the layout's text with the text held at the last open or save, so an edit that is
// undone by hand counts as unchanged.
bool TfrmGzBarFormat::modified() const
{
    return m_layout.toText() != m_saved;
}

bool TfrmGzBarFormat::saveAs(const QString &name)
{
    const QByteArray text = m_layout.toText();
    const QString file = PaySlipTemplates::fileOf(m_appDir, name);
    try {
        // The check uses m_table with every worker, not the capped m_shown. Anything cut off
        // refuses the save, with the cut texts listed.
        const BandReport report = PaySlips::parseTemplate(text, file);
        // Every slip of the month, and the widest amount a wage item can hold, must print whole.
        if (const QStringList cuts = PaySlips::cutTextsAnyMonth(report, m_table); !cuts.isEmpty()) {
            Msg::refuse(PaySlips::cutMessage(cuts) + QStringLiteral("\n这个格式没有保存。"));
            return false;
        }
    } catch (const DbError &) {
        throw;
    } catch (const AppError &e) {
        Msg::refuse(e.message());
        return false;
    }
    // For the name being edited this is the text read at open or at the last save; for another
    // name it is that file as it stands now. Both are passed to save as the text it was read as.
    const QByteArray wasRead = name == m_name ? m_read : PaySlipTemplates::read(m_appDir, name);
    QString backup;
    try {
        // Returns the backup's path, or empty when none was made; the message below tells which.
        backup = PaySlipTemplates::save(m_db, m_appDir, name, text, wasRead);
    } catch (const DbError &) {
        throw;
    } catch (const AppError &e) {
        Msg::saveFailed(e);
        return false;
    }
    // The saved name becomes the one being edited, so after 另存为 further saves go to the new name.
    m_name = name;
    m_read = text;
    m_saved = text;
    fillNames(name);
    Msg::inform(backup.isEmpty()
                    ? QStringLiteral("工资条格式“%1”已保存").arg(name)
                    : QStringLiteral("工资条格式“%1”已保存，原来的文件备份为：\n%2").arg(name, QDir::toNativeSeparators(backup)));
    return true;
}

void TfrmGzBarFormat::btnSaveClick()
{
    saveAs(m_name);
}

void TfrmGzBarFormat::btnSaveAsClick()
{
    bool accepted = false;
    // The name is trimmed before it is checked, so "  月度 " is saved as "月度".
    const QString name = InputText(QStringLiteral("另存为"), QStringLiteral("新的格式名称"), &accepted).trimmed();
    if (!accepted)
        return;
    if (const QString problem = PaySlipTemplates::nameProblem(name); !problem.isEmpty()) {
        Msg::refuse(problem);
        return;
    }
    // Replacing an existing template needs a yes; saving over the one being edited under its own
    // name goes through btnSaveClick without this question.
    if (PaySlipTemplates::exists(m_appDir, name) &&
        !Msg::ask(QStringLiteral("已有名为“%1”的格式，要用这个格式替换它吗？").arg(name)))
        return;
    saveAs(name);
}

void TfrmGzBarFormat::btnDeleteClick()
{
    if (m_name == PaySlipTemplates::standardName()) {
        Msg::refuse(QStringLiteral("程序自带的格式“%1”不能删除").arg(m_name));
        return;
    }
    if (!Msg::ask(QStringLiteral("确认要删除工资条格式“%1”吗？（文件移到备份文件夹）").arg(m_name)))
        return;
    if (!Msg::tryOrRefuse([&] { PaySlipTemplates::remove(m_db, m_appDir, m_name); }))
        return;
    // m_name is cleared as well, so open neither asks about changes nor keeps this template on
    // failure: it opens the standard one, or shows the standard's fault.
    m_saved = m_layout.toText(); // nothing left to ask about
    m_name.clear();
    const QString standard = PaySlipTemplates::standardName();
    fillNames(standard);
    open(standard);
}

// True when nothing changed, or when the save question ends with the template saved under its own
// name and no difference left. A refused save keeps the window open.
bool TfrmGzBarFormat::cancelAllowed()
{
    if (!modified())
        return true;
    return Msg::closeAfterSaveQuestion([&] {
        // A refused save has said why; the window stays open.
        return Guarded([&] { saveAs(m_name); }) && !modified();
    });
}

void TfrmGzBarFormat::keyPressEvent(QKeyEvent *event)
{
    // Esc without modifiers goes through cancelAllowed instead of QDialog's own reject, which
    // would close without asking.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (cancelAllowed())
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmGzBarFormat::closeEvent(QCloseEvent *event)
{
    // A window that is no longer visible closes without asking.
    if (isVisible() && !cancelAllowed()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

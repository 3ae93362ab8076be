/*
 * Builds the shared search-picker dialog: a search strip above a body layout that subclasses fill,
 * with a read-only record set shown in a grid. Each change of the search text calls the subclass's
 * search() to refill the record set. OK, Enter and a double click all go through btnOkClick(),
 * which needs a current row, calls takeChoice() and accepts. An event filter on the application,
 * installed in the constructor and removed in the destructor, handles keys pressed anywhere in
 * this window before the focused control sees them. done() closes the record set whenever the
 * dialog closes.
 */
#include "masterdata/SearchPicker.h"

#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "store/RecordSet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SearchPicker::SearchPicker(QSqlDatabase db, const QString &caption, const QString &searchLabel, QSize size,
                           QWidget *parent)
    : QDialog(parent), m_db(std::move(db))
{
    setWindowTitle(caption);
    // Title bar with close and minimize buttons but no maximize; with setFixedSize below the
    // window cannot be resized.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size);

    auto *label = new QLabel(searchLabel);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    edtSearch = new QLineEdit;
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    QFont big = edtSearch->font();
    big.setBold(true);
    big.setPixelSize(19);
    edtSearch->setFont(big);
    edtSearch->setStyleSheet(QStringLiteral("QLineEdit { background: #FFFBE6; }"));
    auto *hint = new QLabel(QStringLiteral("(F1获取焦点)"));
    hint->setStyleSheet(QStringLiteral("color: gray"));
    auto *ok = new QPushButton(QStringLiteral("选中(Enter)"));
    ok->setObjectName(QStringLiteral("btnOk"));
    auto *cancel = new QPushButton(QStringLiteral("取消(Esc)"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Neither button takes focus or acts as auto-default, so focus stays in the search box or grid
    // and Enter reaches the event filter rather than a default button.
    for (QPushButton *b : {ok, cancel}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto *strip = new QHBoxLayout;
    strip->addWidget(label);
    strip->addWidget(edtSearch, 1);
    strip->addWidget(hint);
    strip->addSpacing(12);
    strip->addWidget(ok);
    strip->addWidget(cancel);

    // The dialog owns the record set; subclasses add the grid's columns and reopen the record set
    // in search().
    m_rs = new RecordSet(this);
    m_rs->setReadOnly(true);
    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(m_rs);

    // Left empty here: each subclass puts its grid, and any tree, into this layout.
    m_body = new QHBoxLayout;
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(strip);
    layout->addLayout(m_body, 1);

    ConnectGuarded(ok, &QPushButton::clicked, this, &SearchPicker::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(grid, &QAbstractItemView::doubleClicked, this, &SearchPicker::btnOkClick);
    ConnectGuarded(edtSearch, &QLineEdit::textChanged, this, [this](const QString &text) { search(text); });
    // Installed on the application so key presses on any child arrive here first; eventFilter lets
    // events of other windows through untouched.
    qApp->installEventFilter(this);
}

SearchPicker::~SearchPicker()
{
    qApp->removeEventFilter(this);
}

void SearchPicker::setSearchText(const QString &text)
{
    // Setting the same text emits no textChanged, so the list is refreshed by calling search()
    // directly; for example presetting "" on an empty box still searches.
    if (edtSearch->text() == text)
        search(text);
    else
        edtSearch->setText(text); // searches through textChanged
}

QString SearchPicker::searchText() const
{
    return edtSearch->text();
}

void SearchPicker::btnOkClick()
{
    // An empty list or no current row leaves the dialog open with nothing taken.
    if (m_rs->isEmpty() || m_rs->currentRow() < 0)
        return;
    takeChoice();
    accept();
}

void SearchPicker::done(int result)
{
    // Runs on accept and reject alike (OK, Enter, Esc, Cancel, close button).
    m_rs->close(); // the list is read again when the picker is used next time
    QDialog::done(result);
}

// Keys reach the dialog before the focused control.
bool SearchPicker::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on widgets inside this dialog are handled; everything else passes on
    // unchanged.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        static_cast<QWidget *>(watched)->window() != this)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is consumed even when nothing is chosen, so it never reaches the focused control.
        btnOkClick();
        return true;
    case Qt::Key_F1:
        if (key->modifiers() & Qt::ShiftModifier)
            return false; // Shift+F1: the manual
        edtSearch->setFocus();
        edtSearch->selectAll();
        return true;
    case Qt::Key_F2:
    case Qt::Key_F3:
        // The subclass decides; when it returns false the key goes on to the focused control.
        return focusKey(key->key());
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The grid moves its own current row when it has the focus, and an empty list has nothing
        // to walk.
        if (grid->hasFocus() || m_rs->isEmpty())
            return false;
        // Walk the hits without leaving the search box.
        if (static_cast<QWidget *>(watched) == edtSearch || !grid->isAncestorOf(static_cast<QWidget *>(watched))) {
            if (key->key() == Qt::Key_Up)
                m_rs->prior();
            else
                m_rs->next();
            return true;
        }
        return false;
    default:
        return false;
    }
}

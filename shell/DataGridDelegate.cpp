#include "shell/DataGridDelegate.h"

#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/Msg.h"
#include "store/GridModel.h"
#include "store/RecordSet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace {
const QColor kCurrentCellFill(255, 247, 204);
const QColor kCurrentCellFrame(0, 70, 160);
// A cell editor the user chose to edit in place (F2, double click): typing goes where the caret is.
const char *const kInPlace = "jjgzEditInPlace";
} // namespace

DataGridDelegate::DataGridDelegate(DataGrid *grid)
    : QStyledItemDelegate(grid), m_grid(grid), m_view(grid)
{
}

QWidget *DataGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setObjectName(QStringLiteral("gridEditor"));
    // No validator: a character a number cannot take is kept as typed and the value refused
    // with a message when the cell is left ("1,234.56" is not quietly 1234.56, "1e3" not 13).
    // Typed where the value is shown: numbers on the right unless the column says otherwise.
    if (const QVariant a = index.data(Qt::TextAlignmentRole); a.isValid())
        edit->setAlignment(a.value<Qt::Alignment>());
    QObject::connect(edit, &QLineEdit::textEdited, m_grid, [grid = m_grid] { grid->editorTextEdited(); });
    m_grid->m_editor = edit;
    m_grid->m_editorIndex = index;
    return edit;
}

void DataGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = static_cast<QLineEdit *>(editor);
    if (!edit->isModified())
        edit->setText(index.data(Qt::EditRole).toString());
}

void DataGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // Nothing typed: the editor shows the cell as it is (and the view may commit an editor
    // whose row the record set has already left).
    if (!static_cast<QLineEdit *>(editor)->isModified())
        return;
    try {
        // Refused with the cell still open for typing: the row could not be reached
        // (its post was refused and the reason shown).
        if (!model->setData(index, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole) &&
            (index.flags() & Qt::ItemIsEditable))
            m_grid->m_commitFailed = true;
    } catch (const CellRefusal &e) {
        m_grid->m_commitFailed = true;
        Msg::refuse(e.message());
    } catch (const ConversionError &e) {
        m_grid->m_commitFailed = true;
        Msg::refuse(e.message());
    } catch (const std::exception &e) {
        m_grid->m_commitFailed = true;
        ShowUnhandledError(e);
    }
}

void DataGridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

void DataGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!m_grid->isEditable() || index != m_grid->currentIndex()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    cell.state &= ~QStyle::State_Selected;
    cell.backgroundBrush = QBrush(kCurrentCellFill);
    painter->fillRect(option.rect, kCurrentCellFill);
    QStyledItemDelegate::paint(painter, cell, index);
    painter->save();
    painter->setPen(QPen(kCurrentCellFrame, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    painter->restore();
}

bool DataGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    // The view takes the focus from the editor on its way to another cell (arrow keys): the
    // move gives the model the typed text, and keeps the editor when the model refuses it.
    if (event->type() == QEvent::FocusOut && QApplication::focusWidget() == m_view && !m_grid->recordSet())
        return false;
    // Another window came to the front (a dialog, a question) or a menu opened: the cell stays
    // open with what is typed in it, for when the user comes back.
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
    }
    // Typing into a cell replaces its value, wherever a click put the caret: what the clerk
    // types is the new value ("500", not 500 typed into the middle of 1447.46). F2 (or a
    // double click) edits the value in place instead.
    if (event->type() == QEvent::MouseButtonDblClick)
        object->setProperty(kInPlace, true);
    if (event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        auto *edit = qobject_cast<QLineEdit *>(object);
        // Moving the caret with the keys, or deleting from the value, is editing it in place.
        switch (keyEvent->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            object->setProperty(kInPlace, true);
            break;
        default:
            break;
        }
        if (edit && keyEvent->key() == Qt::Key_F2 && !(keyEvent->modifiers() & ~Qt::KeypadModifier)) {
            edit->setProperty(kInPlace, true);
            edit->deselect();
            edit->end(false);
            return true;
        }
        const bool plain = !(keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (edit && plain && !edit->isModified() && !edit->property(kInPlace).toBool() &&
            !keyEvent->text().isEmpty() && keyEvent->text().at(0).isPrint())
            edit->clear();
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        const int key = keyEvent->key();
        // Tab leaves the grid for the next control (Enter is the key from cell to cell);
        // what was typed goes with the row first. Ctrl+Tab keeps its own meaning.
        const bool tab = (key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
                         !(keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (tab) {
            if (m_grid->commitEditor())
                m_grid->leaveGrid(key == Qt::Key_Tab && !(keyEvent->modifiers() & Qt::ShiftModifier));
            return true;
        }
        // A refused value keeps its cell, with the text to correct.
        const bool leaves = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (leaves && !m_grid->recordSet() && !m_grid->commitEditor())
            return true;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            auto *editor = qobject_cast<QWidget *>(object);
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
            return true;
        }
        if (key == Qt::Key_Escape)
            return m_grid->escapeInEditor(); // not taken: on to the window (a dialog closes)
        if ((key == Qt::Key_Left || key == Qt::Key_Right) &&
            m_grid->arrowLeavesUntouchedCell(qobject_cast<QLineEdit *>(object), key == Qt::Key_Right,
                                             keyEvent->modifiers()))
            return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

#include "shell/EnterMovesOn.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>

namespace {

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

class EnterFilter : public QObject {
public:
    explicit EnterFilter(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isEnter(key->key()))
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // Only keys meant for this window or panel (not for a drop-down list or another
        // window): isAncestorOf stops at window boundaries.
        if (!m_window || (widget != m_window && !m_window->isAncestorOf(widget)))
            return false;
        if (PressFocusedButton(widget, key->key(), key->isAutoRepeat()))
            return true;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &tab);
        return true;
    }

private:
    QPointer<QWidget> m_window;
};

// QWidget's own focus chain walk (focusNextPrevChild) is protected; reaching it through a
// derived class is what QWidget::event does for a Tab that no control wants.
struct FocusChain : QWidget {
    static bool move(QWidget *from, bool next)
    {
        bool (QWidget::*step)(bool) = &FocusChain::focusNextPrevChild;
        return (from->*step)(next);
    }
};

bool inGridCell(const QWidget *edit)
{
    for (QWidget *w = edit->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<QAbstractItemView *>(w))
            return true;
    return false;
}

QDateTimeEdit *dateFieldOf(QObject *watched)
{
    auto *edit = qobject_cast<QDateTimeEdit *>(watched);
    if (!edit)
        if (auto *line = qobject_cast<QLineEdit *>(watched))
            edit = qobject_cast<QDateTimeEdit *>(line->parentWidget());
    return edit && !inGridCell(edit) ? edit : nullptr;
}

QLineEdit *textOf(QDateTimeEdit *edit)
{
    return edit->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
}

// The whole date selected, the arrow keys on the last part.
void selectWholeDate(QDateTimeEdit *edit)
{
    if (edit->sectionCount() > 0)
        edit->setCurrentSection(edit->sectionAt(edit->sectionCount() - 1));
    if (QLineEdit *text = textOf(edit))
        text->selectAll();
}

bool wholeDateSelected(QDateTimeEdit *edit)
{
    const QLineEdit *text = textOf(edit);
    return text && !text->text().isEmpty() && text->selectedText() == text->text();
}

const char *const kSelectOnRelease = "jjgzSelectOnRelease";
// The section a digit typed just now moved the field into by itself (a full year moves on to the
// month): the user is not in it yet.
const char *const kMovedInto = "jjgzMovedInto";

// The text between a section of the field's display format and the next ("-" in yyyy-MM-dd,
// "年" in yyyy年MM月): what the field takes as the key that moves on to the next section.
QString separatorAfter(const QDateTimeEdit *edit, int section)
{
    const QString format = edit->displayFormat();
    QStringList separators;
    QString literal;
    int sections = 0;
    QChar previous;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        const bool field = QStringLiteral("yMdHhmszaAt").contains(c);
        if (field && c != previous) {
            if (sections > 0)
                separators << literal;
            literal.clear();
            ++sections;
        } else if (!field) {
            if (c != QLatin1Char('\''))
                literal += c;
        }
        previous = field ? c : QChar();
    }
    return separators.value(section);
}

class KeyRules : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_delivering)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            return keyPress(watched, static_cast<QKeyEvent *>(event));
        case QEvent::FocusIn:
            return focusIn(watched, static_cast<QFocusEvent *>(event));
        case QEvent::MouseButtonRelease:
            if (QDateTimeEdit *edit = dateFieldOf(watched); edit && edit->property(kSelectOnRelease).toBool()) {
                edit->setProperty(kSelectOnRelease, false);
                // The click placed the caret first; the date is selected once the click is over.
                watched->event(event);
                selectWholeDate(edit);
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    static bool focusIn(QObject *watched, QFocusEvent *event)
    {
        auto *edit = qobject_cast<QDateTimeEdit *>(watched);
        if (!edit || inGridCell(edit) || event->reason() == Qt::PopupFocusReason)
            return false;
        // A click selects the whole date once it is over (the press places the caret, or steps
        // the date on the field's arrows).
        if (event->reason() == Qt::MouseFocusReason) {
            edit->setProperty(kSelectOnRelease, true);
            return false;
        }
        // The field's own focus handling picks a part (the first after Tab, the last after
        // Shift+Tab); the whole date is selected after it, so the field is delivered the
        // event here and nobody else gets it twice.
        watched->event(event);
        selectWholeDate(edit);
        return true;
    }

    bool keyPress(QObject *watched, QKeyEvent *key)
    {
        if (!watched->isWidgetType())
            return false;
        if (PressFocusedButton(static_cast<QWidget *>(watched), key->key(), key->isAutoRepeat()))
            return true;
        auto *edit = qobject_cast<QDateTimeEdit *>(watched);
        if (!edit || inGridCell(edit))
            return false;
        edit->setProperty(kSelectOnRelease, false);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        bool next = true;
        switch (key->key()) {
        case Qt::Key_Tab:
            next = !(key->modifiers() & Qt::ShiftModifier);
            break;
        case Qt::Key_Backtab:
            next = false;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Over the whole date the arrows step its last part.
            if (wholeDateSelected(edit) && edit->sectionCount() > 0)
                edit->setCurrentSection(edit->sectionAt(edit->sectionCount() - 1));
            return false;
        default:
            return typed(edit, key);
        }
        // The parent walks the window's focus chain from the focused control (the date field
        // itself), skipping the date field's own steps from part to part.
        if (QWidget *parent = edit->parentWidget())
            FocusChain::move(parent, next);
        return true;
    }

    // A date is typed as it is shown (2026-11-30), as digits alone (20261130) or with other
    // separators (2026/11/30). The field moves on from a full year or month by itself; a
    // separator typed right after that belongs to the section the user was in and is passed over,
    // instead of moving on once more (the month skipped, 30 Nov turned into 11 Dec). Any other
    // separator moves on from the section the user is in, whatever character it is.
    bool typed(QDateTimeEdit *edit, QKeyEvent *key)
    {
        const QVariant moved = edit->property(kMovedInto);
        edit->setProperty(kMovedInto, QVariant());
        const QString text = key->text();
        if (text.size() != 1 || !text.at(0).isPrint())
            return false;
        if (text.at(0).isDigit()) {
            // A date typed over the whole date starts at the year.
            if (wholeDateSelected(edit))
                edit->setSelectedSection(edit->sectionAt(0));
            const int before = edit->currentSectionIndex();
            deliver(edit, key);
            if (edit->currentSectionIndex() != before)
                edit->setProperty(kMovedInto, edit->currentSectionIndex());
            return true;
        }
        if (text.at(0).isLetterOrNumber() && !separatorAfter(edit, 0).contains(text.at(0)) &&
            !separatorAfter(edit, 1).contains(text.at(0)))
            return false; // AM/PM and the like are the field's own
        const int at = edit->currentSectionIndex();
        if (moved.isValid() && moved.toInt() == at)
            return true;
        const QString separator = separatorAfter(edit, at);
        if (at + 1 < edit->sectionCount() && !separator.isEmpty()) {
            QKeyEvent next(QEvent::KeyPress, 0, Qt::NoModifier, separator.left(1));
            deliver(edit, &next);
        }
        return true;
    }

    // The key goes to the field through every other filter, once.
    void deliver(QDateTimeEdit *edit, QKeyEvent *key)
    {
        m_delivering = true;
        QCoreApplication::sendEvent(edit, key);
        m_delivering = false;
    }

    bool m_delivering = false;
};

} // namespace

bool PressFocusedButton(QWidget *widget, int key, bool autoRepeat)
{
    if (!isEnter(key) || !widget || widget->window()->focusWidget() != widget)
        return false;
    // Push and tool buttons; check boxes and radio buttons are fields, Enter moves on from them.
    auto *button = qobject_cast<QAbstractButton *>(widget);
    if (!button || qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button))
        return false;
    if (!autoRepeat && button->isEnabled())
        button->click();
    return true;
}

void InstallDateFieldsOneStop()
{
    static QPointer<QObject> filter;
    if (filter || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    filter = new KeyRules(qApp);
    qApp->installEventFilter(filter);
}

void InstallEnterMovesOn(QWidget *window)
{
    InstallDateFieldsOneStop();
    // Key events go to the focused control, so the filter watches the application and
    // picks out the keys of this window.
    qApp->installEventFilter(new EnterFilter(window));
}

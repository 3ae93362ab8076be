/*
 * Runs a list window's add, modify and delete through one object that holds the record set, its
 * key field and the callback that reads it again. Each step notes the current row's key and index
 * before the dialog or service runs. It then calls the callback and puts the cursor back by key,
 * by index, or on the last row.
 */
#include "shell/ListEditCycle.h"

#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/RecordSet.h"

#include <QDialog>
#include <QWidget>

ListEditCycle::ListEditCycle(RecordSet *list, QString keyField, std::function<void()> reread)
    : m_list(list), m_key(std::move(keyField)), m_reread(std::move(reread))
{
}

bool ListEditCycle::hasRow() const
{
    // currentRow() below zero means no cursor, even on an open list.
    return m_list->isOpen() && !m_list->isEmpty() && m_list->currentRow() >= 0;
}

void ListEditCycle::reread(const QVariant &key, int fallback, bool toLast)
{
    // When the callback leaves the list closed, there is no row to go to.
    m_reread();
    if (!m_list->isOpen())
        return;
    if (toLast && key.isNull()) {
        m_list->last();
        return;
    }
    // locate fails when the row was deleted meanwhile; the cursor then goes by index instead.
    if (key.isNull() || !m_list->locate(m_key, key))
        m_list->setCurrentRowOrLast(fallback);
}

void ListEditCycle::add(QDialog &dialog)
{
    const bool had = hasRow();
    const QVariant key = had ? m_list->value(m_key) : QVariant();
    const int row = had ? m_list->currentRow() : 0;
    // A closed list counts as 0 rows. Then any rows present after the dialog count as added, and
    // the cursor goes to the last row.
    const int rowsBefore = m_list->isOpen() ? m_list->rowCount() : 0;
    const bool accepted = ExecModal(&dialog) == QDialog::Accepted;
    // With 10 rows before, two saved and then 取消, rowCount() is 12 > 10, so the cursor still goes
    // to the last row.
    m_reread();
    if (!m_list->isOpen())
        return;
    // On the last row saved; when nothing was (Esc at once), back on the row it came from.
    if (accepted || !had || m_list->rowCount() > rowsBefore)
        m_list->last();
    else if (!m_list->locate(m_key, key))
        m_list->setCurrentRowOrLast(row);
    if (m_view)
        m_view->setFocus();
}

bool ListEditCycle::modify(QDialog &dialog)
{
    const QVariant key = m_list->value(m_key);
    const int row = m_list->currentRow();
    const bool saved = ExecModal(&dialog) == QDialog::Accepted;
    reread(key, row);
    if (m_view)
        m_view->setFocus();
    return saved;
}

bool ListEditCycle::remove(const QString &question, const std::function<bool()> &remove, const QString &failureText)
{
    if (!hasRow())
        return false;
    // With an empty question there is no confirmation. With Default::No, Enter on the box does not
    // delete.
    if (!question.isEmpty() && !Msg::ask(question, Msg::Default::No))
        return false;
    const QVariant key = m_list->value(m_key);
    const int row = m_list->currentRow();
    bool removed = false;
    try {
        // False from remove means the service refused and told the user. Nothing is read again,
        // and false is returned.
        removed = remove();
    } catch (const StaleDataError &e) {
        // The list shows the row as it is now.
        Msg::refuse(e.message());
        reread(key, row);
        return false;
    } catch (const AppError &e) {
        // failureText replaces the message of any AppError, database errors included, and the list
        // is not read again on this path.
        if (!failureText.isEmpty()) {
            Msg::refuse(failureText);
            return false;
        }
        // Without failureText a DbError is rethrown to the caller unchanged, with no reread.
        if (dynamic_cast<const DbError *>(&e))
            throw;
        Msg::refuse(e.message()); // a refusal, say the process is in use now
        reread(key, row);
        return false;
    }
    if (removed)
        reread(QVariant(), row);
    return removed;
}

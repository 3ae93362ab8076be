#pragma once

#include <QString>
#include <QVariant>
#include <functional>

class QDialog;
class QWidget;
class RecordSet;

// The add / modify / delete cycle of a list window over a core service, in one place: the
// dialog is shown, the service saves, the list is read again and goes to the row. A row that
// someone else changed or deleted since the list was read is refused by the service
// (StaleDataError) and nothing is written; the cycle says so ("记录已被其他操作员修改，请刷新")
// and shows the list as it is now.
//
//   ListEditCycle cycle(m_rs, "wkcode", [this] { openList(); });
//   cycle.add(dlg);                        // dialog set up for add mode
//   cycle.modify(dlg);                     // dialog filled from the current row
//   cycle.remove("确认要删除吗？", [&] { Service::remove(db, read); return true; }, "删除失败！");
class ListEditCycle {
public:
    // keyField finds a row again after the list is read anew; reread reads it (any row current).
    ListEditCycle(RecordSet *list, QString keyField, std::function<void()> reread);

    // The list is open and has a current row: there is something to modify or delete.
    bool hasRow() const;

    // The list's grid: it has the focus again once a dialog of the cycle is closed.
    void setView(QWidget *view) { m_view = view; }

    // Shows the add dialog (which may save a series of rows), then reads the list again and goes
    // to its last row; cancelled with nothing saved (Esc at once), back to the row it came from.
    void add(QDialog &dialog);

    // Shows the modify dialog of the current row, then reads the list again and goes back to the
    // row, also after 取消: a save the dialog was refused because the row changed meanwhile
    // leaves the list showing the row as it is now. True when the dialog saved (OK).
    bool modify(QDialog &dialog);

    // Deletes the current row after the question (empty: none): remove runs the service and
    // returns false when it refused and said why itself. A row changed or deleted meanwhile is
    // refused with the service's text. Any other error shows failureText when given; without it
    // a refusal (AppError) is shown as it is and a database error goes on to the default error
    // box. The list is read again afterwards, on the row's place. True when the row was deleted.
    bool remove(const QString &question, const std::function<bool()> &remove, const QString &failureText = QString());

    // Reads the list again and goes to the row whose key is key (the last row when key is
    // null and toLast; otherwise the row at index fallback, or the last).
    void reread(const QVariant &key, int fallback = 0, bool toLast = false);

private:
    RecordSet *m_list;
    QString m_key;
    std::function<void()> m_reread;
    QWidget *m_view = nullptr;
};

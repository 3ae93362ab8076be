#pragma once

#include "shell/DataGrid.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <source_location>

// Working a grid that edits in place the way a person does: clicking cells and typing into the
// cell editor the grid opens, with key events.

// The cell editor the grid shows now, or null (closed editors linger until deleted later).
inline QLineEdit *cellEditor(DataGrid *grid)
{
    for (QLineEdit *e : grid->viewport()->findChildren<QLineEdit *>(QStringLiteral("gridEditor")))
        if (e->isVisible())
            return e;
    return nullptr;
}

// The text of the cell editor, or a marker that no editor is shown.
inline QString editorText(DataGrid *grid)
{
    QLineEdit *e = cellEditor(grid);
    return e ? e->text() : QStringLiteral("<no cell editor>");
}

// The titles of the columns the grid shows, left to right.
inline QStringList visibleColumnTitles(DataGrid *grid)
{
    QStringList titles;
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        if (grid->isColumnVisible(c))
            titles << grid->column(c).title;
    return titles;
}

// The texts of a row's cells under those columns, left to right.
inline QStringList visibleRowTexts(DataGrid *grid, int row)
{
    QStringList texts;
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        if (grid->isColumnVisible(c))
            texts << grid->cellText(row, c);
    return texts;
}

// Shows the window and makes it the active one, so that focus behaves as on a desktop.
inline bool showActive(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

inline void clickCell(DataGrid *grid, int row, int column)
{
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// Types into the widget with the focus: Latin-1 characters as key presses, other characters
// (Chinese) as an input method commits them.
inline void typeText(QWidget *editor, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x100) {
            QTest::keyClick(editor, char(c.unicode()));
            continue;
        }
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(editor, &commit);
    }
}

// Clicks the cell and types the text over what it holds (empty text erases it), without
// leaving the cell. Returns the cell editor. When the cell is not there or no editor opens in
// it (a read-only grid or column), the test fails at the caller's line and null is returned:
// nothing typed is silently lost.
inline QLineEdit *typeInCell(DataGrid *grid, int row, const QString &field, const QString &text,
                             std::source_location at = std::source_location::current())
{
    const auto fail = [&](const QString &why) {
        QTest::qFail(qPrintable(QStringLiteral("typeInCell(%1, \"%2\"): %3").arg(row).arg(field, why)), at.file_name(),
                     int(at.line()));
        return nullptr;
    };
    const int column = grid->columnIndex(field);
    if (column < 0)
        return fail(QStringLiteral("the grid has no such column"));
    if (row < 0 || row >= grid->model()->rowCount())
        return fail(QStringLiteral("the grid has no such row"));
    clickCell(grid, row, column);
    QLineEdit *e = cellEditor(grid);
    if (!e)
        return fail(QStringLiteral("no cell editor opened"));
    if (grid->currentIndex() != grid->model()->index(row, column))
        return fail(QStringLiteral("the editor opened in another cell"));
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier); // select all
    if (text.isEmpty())
        QTest::keyClick(e, Qt::Key_Backspace);
    else
        typeText(e, text);
    return e;
}

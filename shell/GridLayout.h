#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// What an operator made of a grid's columns: widths dragged, columns moved and columns shown or
// hidden in the column settings. Kept per user of the computer in the program's own settings
// (QSettings, organisation and application "jjgz"), one entry per database, operator, window
// and grid, so that a clerk finds the register as they left it and another clerk on the same PC
// keeps theirs. Nothing of it is in the database: it is a preference of the person at the
// screen, not data of the factory.
//
// Columns are named by their field, so a layout survives columns that come and go (wage items
// added or removed): a column the layout does not know keeps its default place and width, and
// what the layout says of a column that is gone is ignored.
struct GridLayout {
    QStringList order;          // fields, left to right, as last arranged
    QHash<QString, int> widths; // widths the operator set
    QHash<QString, bool> shown; // columns the operator showed or hid

    bool isEmpty() const { return order.isEmpty() && widths.isEmpty() && shown.isEmpty(); }

    // Where each column goes: the default order (fields in the grid's own order) with the
    // columns the layout knows put into the places they take among themselves; others stay in
    // their places. Returns the grid's column indexes, left to right.
    QList<int> arrange(const QStringList &fields) const;
};

namespace GridLayouts {
// Whose layouts are read and written: the database (its file or server) and the signed-in
// operator. Set by the main window whenever someone signs in; empty (nothing kept) until then,
// as in the command line and in tests that do not sign in.
void setScope(const QString &database, const QString &operatorName);
bool hasScope();
// The settings key of a grid: scope, window and grid names.
QString key(const QString &window, const QString &grid);

GridLayout load(const QString &key);
void save(const QString &key, const GridLayout &layout);
void remove(const QString &key);
} // namespace GridLayouts

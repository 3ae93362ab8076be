#pragma once

#include "shell/Application.h"
#include "shell/ListEditCycle.h"
#include "shell/MdiChild.h"
#include "shell/ToolIcons.h"

#include <QAction>
#include <QList>
#include <QPair>
#include <QSqlDatabase>

class DataGrid;
class QTreeWidget;
class RecordSet;

// Base of the master-data windows that show a one-level tree on the left (product specs,
// departments) and the rows of the chosen node in a read-only grid on the right, under a bold
// title line, with their commands on a docked tool bar. Choosing a node calls openList().
class TreeListWindow : public MdiChild {
    Q_OBJECT
public:
    // The code and the tree text of the chosen node; empty when none is chosen.
    QString nodeCode() const;
    QString nodeText() const;
    RecordSet *list() const { return m_rs; }
    DataGrid *listGrid() const { return grid; }

protected:
    struct Captions {
        QString window;
        QString title;
        QString treeFrame;
        QString listFrame;
        QString treeName; // objectName of the tree
    };
    // keyField: the column that finds a row of the list again after it is read anew.
    TreeListWindow(QSqlDatabase db, const Captions &captions, const QString &keyField, QWidget *parent);

    // A tool button running slot of the derived window (none: a button without a command).
    template <typename W>
    QAction *addTool(const char *name, const char *caption, ToolIcons::Kind icon, void (W::*slot)() = nullptr)
    {
        QAction *a = addToolButton(name, caption, icon);
        if (slot)
            ConnectGuarded(a, &QAction::triggered, static_cast<W *>(this), slot);
        return a;
    }
    QAction *addToolButton(const char *name, const char *caption, ToolIcons::Kind icon);
    void addExitTool(); // "退出"

    // One node per (code, text); the first one is chosen, which opens its list.
    void fillTree(const QList<QPair<QString, QString>> &nodes);
    virtual void openList() = 0;

    QSqlDatabase m_db;
    RecordSet *m_rs;
    // Add, modify and delete of the list's rows through their dialogs and service.
    ListEditCycle m_cycle;
    QTreeWidget *tree;
    DataGrid *grid;
};

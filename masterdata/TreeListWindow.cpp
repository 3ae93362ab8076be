/*
 * Lays out the shared body of the tree-and-list windows: a title, a tree in a group box on the
 * left, and on the right a grid bound to the window's RecordSet, the two sides joined by a
 * splitter. Each change of the current tree node calls the derived openList(), and ListEditCycle
 * gets the same callback to reload after its edits. fillTree makes the first node current, and
 * that change opens its list through the same signal.
 */
#include "masterdata/TreeListWindow.h"

#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/DialogParts.h"
#include "shell/ToolBars.h"
#include "store/RecordSet.h"

#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Each node keeps its code under this role in column 0, apart from the text it shows.
constexpr int CodeRole = Qt::UserRole;
}

// The header declares m_rs before m_cycle, so the RecordSet exists when the cycle is built with
// it.
TreeListWindow::TreeListWindow(QSqlDatabase db, const Captions &captions, const QString &keyField, QWidget *parent)
    : MdiChild(parent), m_db(std::move(db)), m_rs(new RecordSet(this)), m_cycle(m_rs, keyField, [this] { openList(); })
{
    setWindowTitle(captions.window);

    auto *title = DialogParts::titleLabel(captions.title);
    title->setAlignment(Qt::AlignCenter);

    tree = new QTreeWidget;
    tree->setObjectName(captions.treeName);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *left = new QGroupBox(captions.treeFrame);
    auto *ll = new QVBoxLayout(left);
    ll->addWidget(tree);

    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(m_rs);
    auto *right = new QGroupBox(captions.listFrame);
    auto *rl = new QVBoxLayout(right);
    rl->addWidget(grid);

    auto *split = new QSplitter;
    split->addWidget(left);
    split->addWidget(right);
    // Extra width goes to the list side; the panes start at 240 and 900 pixels.
    split->setStretchFactor(1, 1);
    split->setSizes({240, 900});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(title);
    layout->addWidget(split, 1);

    ConnectGuarded(tree, &QTreeWidget::currentItemChanged, this, [this] { openList(); });
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click chooses the node under the mouse; then, as anywhere in the window, the
    // window's commands.
    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // Making the clicked node current reloads the list before the menu is built.
        if (QTreeWidgetItem *item = tree->itemAt(at))
            tree->setCurrentItem(item);
        // The point arrives in viewport coordinates, hence the mapping through the viewport.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        contextMenuEvent(&event);
    });
}

QAction *TreeListWindow::addToolButton(const char *name, const char *caption, ToolIcons::Kind icon)
{
    return ToolBars::addButton(toolBar(), QString::fromLatin1(name), QString::fromUtf8(caption), icon);
}

void TreeListWindow::addExitTool()
{
    toolBar()->addSeparator();
    connect(addToolButton("btnExit", "退出", ToolIcons::Kind::Exit), &QAction::triggered, this, &MdiChild::closeWindow);
}

void TreeListWindow::fillTree(const QList<QPair<QString, QString>> &nodes)
{
    tree->clear();
    for (const auto &[code, text] : nodes) {
        auto *item = new QTreeWidgetItem(tree, QStringList{text});
        item->setData(0, CodeRole, code);
    }
    // Setting the first node current emits currentItemChanged, which calls openList(). With no
    // nodes, nothing is chosen.
    if (tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
}

QString TreeListWindow::nodeCode() const
{
    const QTreeWidgetItem *item = tree->currentItem();
    // Returns an empty code when no node is current.
    return item ? item->data(0, CodeRole).toString() : QString();
}

QString TreeListWindow::nodeText() const
{
    const QTreeWidgetItem *item = tree->currentItem();
    return item ? item->text(0) : QString();
}

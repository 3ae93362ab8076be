#pragma once

#include <QMenu>
#include <QPointer>
#include <QWidget>

class QMdiSubWindow;
class QToolBar;

// Base of every child window of the main window's MDI area.
//
// Opening: the main window creates a child through its class registry (RegisterChildForm,
// shell/FormRegistry.h) and puts it into an MDI frame; single-instance windows are found
// again by formClassName() (ShowChildForm), so every subclass declares Q_OBJECT. The frame
// frees the child when it is closed.
//
// Commands: a child with commands puts them on toolBar() (buttons made with
// ToolBars::addButton, so they look like the main tool bar's). Whenever the child becomes
// the active child, the main window docks that tool bar after its own, shows it and
// maximises the child; when another child becomes active the tool bar is hidden. The tool
// bar is freed with the child. It is not a child widget of the window once docked, so
// reach its buttons through toolBar() (or toolBar()->findChild<QToolButton *>(name)).
//
// Normal size: the in-grid code editors call setActivatesNormal(true); they return to
// normal size on activation instead of maximising.
//
// Query mode (register and wage sheet): 0 entry, 1 query. The main window calls
// setQueryMode() right after constructing the window, so the constructor always sees 0;
// override it to hide what query mode does not offer. RunQuery() is the load step the
// main window calls after mode and caption are set (for the register).
//
// Context menu: a right click, the menu key or Shift+F10 where no control has a menu of its
// own shows the window's commands (addCommandsTo), so every command is reached from the keyboard
// without the tool bar, which Tab never enters.
//
// Closing: use closeWindow() (or close()) for "退出"; both close the MDI frame too. Esc closes
// the window when no control had anything to cancel with it (a cell being typed, an open
// list) and it holds no unsaved values (hasUnsavedValues(): the status line says why it stays);
// the main window closes the active child on Ctrl+F4 and Ctrl+W. A child
// that overrides closeEvent() calls MdiChild::closeEvent() when it lets the window close.
// Before a window closes it is asked mayClose(): a window holding typed values that would be
// lost asks the user, and stays open on No. Whoever closes windows in bulk (re-sign-in, a
// restore) asks every window first, then closes them with closeWithoutAsking(); so does a
// database replaced under the program, without asking: what the windows hold is gone. Open
// children are destroyed without a close event when the application ends.
class MdiChild : public QWidget {
    Q_OBJECT
public:
    explicit MdiChild(QWidget *parent = nullptr);
    ~MdiChild() override;

    // The name ShowChildForm compares (without regard to letter case): the C++ class name.
    // A stand-in for a window of a later release returns the class it stands for.
    virtual QString formClassName() const;

    // Created on first use, hidden until the window becomes active.
    QToolBar *toolBar();
    bool hasToolBar() const { return !m_toolBar.isNull(); }

    bool activatesNormal() const { return m_activatesNormal; }
    void setActivatesNormal(bool normal) { m_activatesNormal = normal; }

    int queryMode() const { return m_queryMode; }
    virtual void setQueryMode(int mode) { m_queryMode = mode; }
    virtual void RunQuery() {}

    // May the window close now? Asks the user when closing would lose what they typed; true
    // when nothing would be lost or they agreed to lose it.
    virtual bool mayClose() { return true; }
    // The window holds values typed and not saved: Esc does not close it (a key pressed once too
    // often must not throw a day's typing away); "退出" and the close box ask first.
    virtual bool hasUnsavedValues() const { return false; }

    // Called by the main window when the window becomes the active child: a window that shows
    // the state of data others may change meanwhile looks at it again.
    virtual void activated() {}

    // The MDI frame around the window, if it has one yet.
    QMdiSubWindow *subWindow() const;

    // The window's commands (the buttons of its tool bar, with their keys) appended to menu:
    // the context menu of a control that has a menu of its own carries them too.
    void addCommandsTo(QMenu *menu);
    // The context menu on its way (a right click, the menu key, Shift+F10), null otherwise.
    QMenu *commandMenu() const { return m_commandMenu; }

public slots:
    void closeWindow();
    // Closes the window and its frame without asking mayClose() again.
    void closeWithoutAsking();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Where no control has a menu of its own, the context menu lists the window's commands.
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Shift+F10: the focused control's context menu, as the menu key gives it.
    void contextMenuByKey();

    QPointer<QToolBar> m_toolBar;
    QPointer<QMenu> m_commandMenu;
    bool m_activatesNormal = false;
    int m_queryMode = 0;
    bool m_closeAgreed = false;
};

#pragma once

#include "shell/FormRegistry.h"

#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <functional>

class MdiChild;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class Session;

// The main window: a maximised multiple-document frame with the menu MainMenu1, the tool bar
// area (CoolBar1: the main tool bar ToolBar1, then the tool bars that active child windows
// dock there), the MDI area over the optional background picture bk.jpg, and the status bar
// of the session. It only opens windows; which commands are enabled or hidden follows the
// operator's permissions.
//
// Every menu item and tool button carries its permission id as the dynamic property "Tag"
// (0: governed by no permission). The commands are one table in MainFrm.cpp: menu item,
// caption, permission, how the window shows (one of its class at normal size or maximised, a
// further one, a modal dialog), its class and query mode. Windows are opened by class name
// through the registry it is given (the application's is made by AppForms in app/Forms.cpp).
// The status bar and the permissions follow the session, which a re-sign-in changes; it closes
// the child windows first, as a restore and a clearing of data do, so that no window opened
// under one operator or one database acts under another.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    TfrmMain(Session &session, FormRegistry forms, QWidget *parent = nullptr);
    ~TfrmMain() override;

    static QString Caption();
    // How long the window does not respond after a re-sign-in, in milliseconds.
    static int ReSignInPauseMs;
    // Ctrl+F4 and Ctrl+W belong to the main window, which closes the active child with them; a
    // child's frame menu keeps showing the key but gives up the shortcut (the desktop's key
    // scheme gives its 关闭 Ctrl+F4, Ctrl+W or both), so that no key is claimed twice.
    static void releaseCloseKeys(QMdiSubWindow *frame);

    // Background, status bar and permissions; rerun after a re-sign-in.
    void FormCreate();
    // Loads bk.jpg again and stretches it over the MDI area (nothing when there is none).
    void FormResize();
    void ApplyPermissions();
    void HideSwitchedOffCommands();

    // Brings the open child of that class (compared without regard to letter case) to the
    // front, restored to normal size for showMode 1 and maximised otherwise; opens a new
    // one when there is none.
    MdiChild *ShowChildForm(const QString &className, int showMode);
    // A further instance even if one is open. setUp runs on the new window after it is
    // shown (query mode, caption, first load).
    MdiChild *NewChildForm(const QString &className, const std::function<void(MdiChild *)> &setUp = {});
    // Creates the dialog, shows it modally and frees it; returns its result.
    int ShowModalForm(const QString &className);

    // Closes every child window. ask: each window is asked first whether it may close (where
    // typed values would be lost); a No keeps them all open and returns false. Re-sign-in, a
    // restore and a clearing of data close them so; a database replaced under the program
    // closes them without asking.
    bool closeChildren(bool ask);

    // The windows this frame opens; tests put stand-ins of their own into it.
    FormRegistry &forms() { return m_forms; }
    QMdiArea *mdiArea() const { return m_mdi; }
    QToolBar *toolBar1() const { return m_toolBar1; }
    QString statusText(int panel) const;
    // The background as last stretched (null without bk.jpg).
    QPixmap backgroundImage() const { return m_bkImage; }
    // Menu items at every level and tool buttons' actions, in creation order.
    QList<QAction *> menuItems() const { return m_menuItems; }
    QList<QAction *> toolActions() const { return m_toolActions; }

public slots:
    void btnLoginClick();
    // Ctrl+F4, Ctrl+W: closes the active child window (which may ask first).
    void closeActiveChild();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    void buildToolBar();
    void buildStatusBar();
    void showCompanyName();
    QMdiSubWindow *addChild(MdiChild *child);
    void childActivated(QMdiSubWindow *window);
    void fillWindowList();
    // Before every action: the database file is still the one the connection opened. When
    // another program has put another file in its place, the windows are closed, the connection
    // opened on the new file, the user told, and the action abandoned (false).
    bool databaseFileStillOurs();

    Session &m_session;
    FormRegistry m_forms;
    QMdiArea *m_mdi;
    QToolBar *m_toolBar1 = nullptr;
    QLabel *m_panels[3] = {};
    QPixmap m_bkImage;
    QList<QAction *> m_menuItems;
    QList<QAction *> m_toolActions;
    QList<QMenu *> m_menus; // m1..m6
    QMenu *m_windowMenu = nullptr;
    QList<QAction *> m_windowListActions;
    QPointer<QMdiSubWindow> m_activeChild;
};

#pragma once

#include "shell/MainFrm.h"
#include "shell/MdiChild.h"
#include "tests/support/FormDriver.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

// Working the child windows of the main window the way a clerk does: opening one through the
// main window's command and pressing the buttons of its tool bar.

// Clicks the tool button with this name (a child window's tool bar, or a dialog's own).
inline void tool(QToolBar *bar, const char *button)
{
    QTest::mouseClick(child<QToolButton>(bar, button), Qt::LeftButton);
}

inline void tool(MdiChild &w, const char *button)
{
    tool(w.toolBar(), button);
}

inline void tool(MdiChild *w, const char *button)
{
    tool(w->toolBar(), button);
}

// Triggers the main window's command (the action with this name) and returns the window it made
// active, or null when no window of that class became active.
template <typename Form>
Form *openByCommand(TfrmMain &main, const char *command)
{
    child<QAction>(&main, command)->trigger();
    QMdiSubWindow *frame = main.mdiArea()->activeSubWindow();
    return frame ? qobject_cast<Form *>(frame->widget()) : nullptr;
}

/*
 * Finds the status bar of from's top-level window and shows the text there for eight seconds.
 */
#include "shell/StatusLine.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QWidget>

void ShowStatus(QWidget *from, const QString &text)
{
    if (!from)
        return;
    QWidget *window = from->window();
    QStatusBar *bar = nullptr;
    if (auto *main = qobject_cast<QMainWindow *>(window))
        bar = main->statusBar();
    else
        bar = window->findChild<QStatusBar *>();
    constexpr int kShownMs = 8000;
    if (bar)
        bar->showMessage(text, kShownMs);
}

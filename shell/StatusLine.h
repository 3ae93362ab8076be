#pragma once

#include <QString>

class QWidget;

// A short note on the status line of the window `from` lies in (the main window's, for its
// child windows): what just happened or why a key did nothing. It goes away after a while or
// with the next note; nothing has to be answered. A window without a status line shows none.
void ShowStatus(QWidget *from, const QString &text);

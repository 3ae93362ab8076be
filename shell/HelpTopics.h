#pragma once

#include <QString>
#include <QStringList>

class QObject;
class QWidget;

// Which part of the manual belongs to which window, and where the manual is.
//
// The manual is Markdown under docs/manual/, installed as manual/ with the program. A topic is
// a chapter file and the anchor of one of its headings ("03-piecework.md#计件数据汇总"); the
// anchor is the heading's text as Markdown renderers make it (letters and digits kept, blanks
// turned into "-", everything else dropped), so the same link works on any Markdown viewer.
namespace HelpTopics {

// The topic of a window class; empty when the map names none.
QString topicForClass(const QString &className);
// The topic for the window a key went to: the innermost window of ours that the map knows (an
// MDI child inside the main window, a dialog, a preview's opener), else the manual's start.
QString topicForWidget(const QWidget *widget);
// Every window class the map knows, with its topic; for the test that follows every link.
QList<QPair<QString, QString>> allTopics();

// Windows that keep F1 for themselves (the search pickers: F1 puts the focus in the search box,
// as their hint says); Shift+F1 opens the manual there, and in every other window too.
bool keepsF1(const QWidget *window);

// The heading anchor the way Markdown renderers make it.
QString anchorOf(const QString &heading);

// The start page and where it is looked for, in order.
QStringList manualPlaces();
QString manualIndex(); // the first of manualPlaces() that exists; empty when none does
// Tests point the search elsewhere (an empty list restores the installed places).
void setManualPlaces(const QStringList &places);

// F1 (and Shift+F1) anywhere in the application opens the manual at the topic of the window
// it was pressed in. Installed once on the application object.
void installF1(QObject *application);

} // namespace HelpTopics

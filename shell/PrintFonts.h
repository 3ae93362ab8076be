#pragma once

#include <QFont>
#include <QString>

// The Chinese faces the program draws with, on paper, in PDF files and on screen.
//
// 宋体 and 黑体 are Windows faces. They are drawn with faces made at build time from Debian's
// Noto Serif and Noto Sans CJK SC (fonts/ beside the program): the same outlines, but with a
// character map that turns every printed glyph back into the character it was printed for,
// so that a PDF's text can be searched and copied (the installed Noto faces give 工 back as
// the radical ⼯). Without those files the installed Noto faces stand in; the page looks the
// same.
namespace PrintFonts {

// Registers the faces (once) and maps 宋体, 黑体 and MS Sans Serif onto them. Needs a
// QGuiApplication. Every renderer calls it before it lays anything out.
void install();
// Registers the serif faces only (once) and maps 宋体 onto them: all the windows need, and
// half the work. The others follow when something asks for them.
void installWindowFace();

// Whether the program's own faces were found and registered.
bool installed();

QString serifFamily(); // what 宋体 is drawn with
QString sansFamily();  // what 黑体 is drawn with

// A font of the family whose characters outside it (Chinese in a Latin face, a face that is
// not installed) come from the program's serif face, or its sans face for 黑体: never from
// a face that the system happens to choose.
QFont font(const QString &family);

} // namespace PrintFonts

/*
 * Sets the application-wide style, font and palette once, at start-up.
 */
#include "shell/AppStyle.h"

#include "shell/PrintFonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

void ApplyAppStyle(QApplication &app)
{
    // Fusion draws the same on every platform, so the palette below applies as given.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    // The same faces as on paper: 宋体 drawn with the serif CJK face installed with the program.
    PrintFonts::installWindowFace();
    QFont font = PrintFonts::font(QStringLiteral("宋体"));
    font.setPixelSize(14);
    // The serif hint steers font matching towards a serif face if the installed one cannot be
    // used.
    font.setStyleHint(QFont::Serif);
    app.setFont(font);

    // Built from a default palette: roles not set here keep Qt's defaults.
    QPalette p;
    const QColor face(0xEC, 0xEF, 0xF4);
    p.setColor(QPalette::Window, face);
    p.setColor(QPalette::WindowText, QColor(0x1F, 0x2A, 0x3A));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF4, 0xF7, 0xFB));
    p.setColor(QPalette::Text, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::Button, QColor(0xE3, 0xE8, 0xEF));
    p.setColor(QPalette::ButtonText, QColor(0x1F, 0x2A, 0x3A));
    p.setColor(QPalette::Highlight, QColor(0x2F, 0x6F, 0xB5));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    p.setColor(QPalette::ToolTipText, Qt::black);
    // Set after the role-wide colours, which apply to every colour group, so the disabled group
    // alone is overridden with grey.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x90, 0x90, 0x90));
    app.setPalette(p);
}

/*
 * Sets a Chinese (China) default locale, then installs Qt's own Chinese translation, which the
 * application object owns.
 */
#include "store/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool LoadQtChinese(QCoreApplication &app)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    auto *qt = new QTranslator(&app);
    // The locale set above stays even when this load fails and the function returns false.
    if (!qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that failed to load is deleted here rather than left to the application
        // until it quits.
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

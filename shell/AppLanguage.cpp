/*
 * Names the program to the desktop, then loads Qt's Chinese translation.
 */
#include "shell/AppLanguage.h"

#include "store/QtTranslation.h"

#include <QApplication>

bool ApplyChineseLanguage(QApplication &app)
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("工资管理系统"));
    return LoadQtChinese(app);
}

#pragma once

class QApplication;

// The program speaks Chinese also where Qt draws the text itself: standard buttons, file
// dialogs, print previews, calendars, context menus. Loads Qt's own Chinese translation
// (qtbase_zh_CN from Qt's translations folder), makes Chinese (China) the default locale for
// calendars, number and date editors, and names the program "工资管理系统" to the desktop.
// Returns false when Qt's translation is not installed (the program still runs; Qt's texts
// then stay English except for the buttons of our own message boxes).
bool ApplyChineseLanguage(QApplication &app);

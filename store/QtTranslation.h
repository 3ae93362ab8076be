#pragma once

class QCoreApplication;

// Chinese where Qt writes the text itself (standard buttons and dialogs, the command-line
// parser's messages): loads Qt's own translation qtbase_zh_CN from Qt's translations folder
// and makes Chinese (China) the default locale for dates and numbers. Returns false when the
// translation is not installed; Qt's texts then stay English.
bool LoadQtChinese(QCoreApplication &app);

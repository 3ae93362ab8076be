#pragma once

#include "store/AppError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Every message box, question and file or folder dialog of the program goes through here.
// Tests install a Msg::Script, which records each message and answers it instead of a person.
namespace Msg {

enum class Icon { Information, Question, Error };

// "提示" with the error icon: input refused.
void refuse(const QString &text);
// "提示" with the information icon: success and hints.
void inform(const QString &text);
// "询问" with Yes/No; true for Yes. Enter answers the default button: 是, or 否 for a question
// whose 是 loses data (discarding typed values, deleting, overwriting), so that a key pressed
// once too often keeps it.
enum class Default { Yes, No };
bool ask(const QString &text, Default defaultButton = Default::Yes);
// The same as ask(text, Default::No).
bool askDefaultNo(const QString &text);
// "询问" with 是/否/取消, for a question the user may also call off; Esc is 取消.
enum class Answer { Yes, No, Cancel };
Answer askOrCancel(const QString &text);
// Asked before a window with unsaved changes closes.
inline const QString SaveChangesQuestion = QStringLiteral("数据已修改，是否保存？");
// Asks SaveChangesQuestion of a window about to close with unsaved changes: whether it may close.
// 是 runs save, whose answer is the window's (false where the save closes the window itself, or
// was refused); 否 closes without saving; 取消 keeps the window.
bool closeAfterSaveQuestion(const std::function<bool()> &save);
// "错误" with the error icon.
void error(const QString &text);
// "保存失败(" + err + ")" under "错误".
void saveFailed(const QString &err);
// The same for a failed save's error, except that a save refused because someone else changed
// the data since it was read is said as the refusal it is (its own text, refuse()).
void saveFailed(const AppError &e);
// The application's default error box: caption "工资管理系统", the error's text with "."
// added when its last character sorts after ".".
void appError(const QString &text);
void show(const QString &caption, const QString &text, Icon icon);

// Runs fn, a request to the core. A refusal it throws (an AppError that is not a database
// error) is shown with refuse() and false returned; a database error goes on to the default
// error box.
template <typename Fn> bool tryOrRefuse(Fn &&fn)
{
    try {
        fn();
        return true;
    } catch (const DbError &) {
        throw;
    } catch (const AppError &e) {
        refuse(e.message());
        return false;
    }
}

// File and folder choosers. filters are Qt filter strings ("Excel Files(*.xls)").
// Empty text when the user cancels.
QString saveFileName(const QString &caption, const QString &dir, const QStringList &filters,
                     QString *selectedFilter = nullptr);
QString openFileName(const QString &caption, const QString &dir, const QStringList &filters);
QString folder(const QString &caption, const QString &dir);

struct Record {
    QString caption;
    QString text;
    Icon icon;
    Default defaultButton = Default::Yes; // of a question
};

// Installed for its lifetime: messages are recorded, questions answered from the queue
// (No when the queue is empty; a 取消 queued answers ask() with No), file dialogs answered from
// their own queue (cancel when empty).
class Script {
public:
    Script();
    ~Script();
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    Script &answer(bool yes);
    Script &cancel();
    Script &file(const QString &path, const QString &selectedFilter = QString());

    QList<Record> messages;
    QStringList texts() const;
    QString last() const { return messages.isEmpty() ? QString() : messages.last().text; }
    void clear() { messages.clear(); }

    // Used by Msg itself.
    Answer takeAnswer();
    bool takeFile(QString *path, QString *filter);
    int fileRequests = 0;

private:
    QList<Answer> m_answers;
    QList<QPair<QString, QString>> m_files;
    Script *m_previous;
};

} // namespace Msg

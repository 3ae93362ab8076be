/*
 * Sends every message box, Yes/No question and file or folder chooser through one place, so that a
 * test can put a Script where the person would be. Each public function first looks at g_script.
 * When a script is installed, a message is appended to its messages, a question is recorded and
 * answered from its answer queue, and a file request is counted and answered from its file queue.
 * Otherwise a QMessageBox or the program's own QFileDialog is shown over the active window.
 * Scripts stack: each remembers the one it replaced and puts it back when destroyed, so they must
 * end in the reverse order of their creation.
 */
#include "shell/Msg.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QMessageBox>
#include <QPushButton>

namespace Msg {

namespace {
// The innermost installed Script, or nullptr when real dialogs are shown; only Script's
// constructor and destructor set it.
Script *g_script = nullptr;

// The owner of each box and dialog; with no active window Qt returns nullptr, and the box then has
// no parent.
QWidget *owner()
{
    return QApplication::activeWindow();
}

// Qt's file dialog names a folder's type and writes its dates the English way ("Folder",
// "13 Dec 2026"), whatever the translation: in this program they read "文件夹" and
// 2026-12-13 14:05, as everywhere else.
class ChineseFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display text changes, and only when the source is a QFileSystemModel. Column 2
    // (type) reads 文件夹 for folders, while files keep Qt's type text. Column 3 (modified) is
    // formatted from lastModified, so a folder changed at 14:05 on 13 December 2026 shows
    // 2026-12-13 14:05.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        // The file model's own calls need its index, not the proxy's.
        const QModelIndex source = mapToSource(index);
        if (index.column() == 2 && files->isDir(source))
            return QStringLiteral("文件夹");
        if (index.column() == 3)
            return files->lastModified(source).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        return QIdentityProxyModel::data(index, role);
    }
};

// The program's own file dialog, Chinese throughout.
QString chooseFile(QFileDialog::AcceptMode mode, QFileDialog::FileMode fileMode, const QString &caption,
                   const QString &dir, const QStringList &filters, QString *selectedFilter)
{
    QFileDialog dialog(owner(), caption, dir);
    // A proxy model only takes effect in Qt's own dialog, not in the platform's native one, so the
    // native dialog is switched off.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog itself asks no question before a file would be overwritten.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(fileMode);
    if (fileMode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The caller's filter is preselected when one is given and is not empty; otherwise the
        // first filter is, e.g. with no selectedFilter pointer the dialog opens on filters[0].
        dialog.selectNameFilter(selectedFilter && !selectedFilter->isEmpty() ? *selectedFilter : filters.first());
    }
    // Parented to the dialog, so it is deleted together with the dialog when the function returns.
    dialog.setProxyModel(new ChineseFileColumns(&dialog));
    // Cancelling, or accepting with nothing chosen, gives an empty path and leaves *selectedFilter
    // as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().first();
}

// Icons outside the three enum values fall through to no icon.
QMessageBox::Icon boxIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

const QString kHint = QStringLiteral("提示");
} // namespace

void show(const QString &caption, const QString &text, Icon icon)
{
    // With a script installed nothing is shown; the record keeps the Yes default, which means
    // nothing for a plain message.
    if (g_script) {
        g_script->messages.append({caption, text, icon});
        return;
    }
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, owner());
    // Named here, so the button reads Chinese even where Qt's own translation is missing.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

void refuse(const QString &text)
{
    show(kHint, text, Icon::Error);
}

void inform(const QString &text)
{
    show(kHint, text, Icon::Information);
}

void error(const QString &text)
{
    show(QStringLiteral("错误"), text, Icon::Error);
}

void saveFailed(const QString &err)
{
    // For err "disk full" the box reads 保存失败(disk full) under the caption 错误.
    error(QStringLiteral("保存失败(") + err + QLatin1Char(')'));
}

void saveFailed(const AppError &e)
{
    // A stale-data refusal shows its own message under 提示, with no 保存失败 wrapping; any other
    // AppError goes through the string overload.
    if (dynamic_cast<const StaleDataError *>(&e))
        refuse(e.message());
    else
        saveFailed(e.message());
}

void appError(const QString &text)
{
    QString t = text;
    // A sentence that already ends with a Chinese full stop, "！" or "？" gets no second one.
    static const QString kClosing = QStringLiteral("。！？");
    // Letters, digits and Chinese characters all sort after '.', so "Disk full" becomes "Disk
    // full.", while "Done!" or a text already ending in '.' is left as it is; an empty text stays
    // empty.
    if (!t.isEmpty() && t.back() > QLatin1Char('.') && !kClosing.contains(t.back()))
        t += QLatin1Char('.');
    show(QStringLiteral("工资管理系统"), t, Icon::Error);
}

bool ask(const QString &text, Default defaultButton)
{
    const QString caption = QStringLiteral("询问");
    if (g_script) {
        g_script->messages.append({caption, text, Icon::Question, defaultButton});
        // A queued Cancel counts as No here, and so does an empty queue; the record keeps which
        // button would have been the default, so a test can check it.
        return g_script->takeAnswer() == Answer::Yes;
    }
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, owner());
    QPushButton *yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(defaultButton == Default::No ? no : yes);
    // Esc always gives 否, whatever the default is, so leaving the box by Esc never answers Yes.
    box.setEscapeButton(no);
    box.exec();
    // Any way out other than clicking 是 returns false.
    return box.clickedButton() == yes;
}

bool askDefaultNo(const QString &text)
{
    return ask(text, Default::No);
}

bool closeAfterSaveQuestion(const std::function<bool()> &save)
{
    // true lets the window close: 是 returns save's result, 否 closes without saving, and 取消 keeps
    // the window open.
    switch (askOrCancel(SaveChangesQuestion)) {
    case Answer::Yes:
        return save();
    case Answer::No:
        return true;
    case Answer::Cancel:
        break;
    }
    return false;
}

Answer askOrCancel(const QString &text)
{
    const QString caption = QStringLiteral("询问");
    if (g_script) {
        g_script->messages.append({caption, text, Icon::Question});
        // The record's default button stays Yes, as in the real box; an empty queue answers No,
        // not Cancel.
        return g_script->takeAnswer();
    }
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, owner());
    QPushButton *yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    // Esc clicks 取消; any outcome other than 是 or 否 counts as Cancel.
    return box.clickedButton() == yes ? Answer::Yes : box.clickedButton() == no ? Answer::No : Answer::Cancel;
}

QString saveFileName(const QString &caption, const QString &dir, const QStringList &filters, QString *selectedFilter)
{
    if (g_script) {
        // The scripted path and filter are taken in queue order. An empty queue gives an empty
        // path, which means a cancel. An empty scripted filter reports the first filter, or empty
        // text when there are no filters.
        ++g_script->fileRequests;
        QString path, filter;
        g_script->takeFile(&path, &filter);
        if (selectedFilter)
            *selectedFilter = filter.isEmpty() && !filters.isEmpty() ? filters.first() : filter;
        return path;
    }
    // Starts as the first filter (empty text when filters is empty), so chooseFile preselects it,
    // and a cancel hands it back to the caller unchanged.
    QString chosen = filters.value(0);
    const QString path = chooseFile(QFileDialog::AcceptSave, QFileDialog::AnyFile, caption, dir, filters, &chosen);
    if (selectedFilter)
        *selectedFilter = chosen;
    return path;
}

QString openFileName(const QString &caption, const QString &dir, const QStringList &filters)
{
    if (g_script) {
        ++g_script->fileRequests;
        QString path, filter;
        // Any scripted filter is dropped; opening needs only the path.
        g_script->takeFile(&path, &filter);
        return path;
    }
    return chooseFile(QFileDialog::AcceptOpen, QFileDialog::ExistingFile, caption, dir, filters, nullptr);
}

QString folder(const QString &caption, const QString &dir)
{
    if (g_script) {
        ++g_script->fileRequests;
        QString path, filter;
        g_script->takeFile(&path, &filter);
        return path;
    }
    // No filters are given: the folder chooser shows directories only.
    return chooseFile(QFileDialog::AcceptOpen, QFileDialog::Directory, caption, dir, {}, nullptr);
}

Script::Script() : m_previous(g_script)
{
    // Installing puts this script over any earlier one, which m_previous keeps until destruction.
    g_script = this;
}

Script::~Script()
{
    g_script = m_previous;
}

Script &Script::answer(bool yes)
{
    m_answers.append(yes ? Answer::Yes : Answer::No);
    return *this;
}

Script &Script::cancel()
{
    m_answers.append(Answer::Cancel);
    return *this;
}

Script &Script::file(const QString &path, const QString &selectedFilter)
{
    m_files.append({path, selectedFilter});
    return *this;
}

QStringList Script::texts() const
{
    QStringList t;
    for (const Record &r : messages)
        t << r.text;
    return t;
}

Answer Script::takeAnswer()
{
    // An exhausted queue answers No, so an unplanned question in a test is declined.
    return m_answers.isEmpty() ? Answer::No : m_answers.takeFirst();
}

bool Script::takeFile(QString *path, QString *filter)
{
    // With no file queued, both outputs are emptied and false is returned; queued entries are used
    // first in, first out.
    if (m_files.isEmpty()) {
        path->clear();
        filter->clear();
        return false;
    }
    const auto f = m_files.takeFirst();
    *path = f.first;
    *filter = f.second;
    return true;
}

} // namespace Msg

/*
 * Builds the About dialog from a list of label and value pairs: the build, Qt and SQLite versions,
 * the database file's path, size and schema version, the application folder and the manual's
 * folder. Each pair becomes a form row with mouse-selectable text and is also kept as
 * "label：value" in m_facts, in the same order, for facts(). Above the form sits a header with the
 * pay-sheet icon and an enlarged bold title. The layout's fixed size constraint sizes the dialog
 * to its contents.
 */
#include "shell/About.h"

#include "shell/HelpTopics.h"
#include "shell/ToolIcons.h"
#include "store/AppPaths.h"
#include "store/BuildInfo.h"
#include "store/Schema.h"
#include "store/Session.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {

QString sizeText(qint64 bytes)
{
    // Under 1 MiB the size is shown in KB, otherwise in MB, both with one decimal: 524288 bytes
    // gives "512.0 KB", 3145728 gives "3.0 MB". The C locale keeps a dot as the decimal point
    // whatever the default locale is.
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(QLocale::c().toString(double(bytes) / 1024, 'f', 1));
    return QStringLiteral("%1 MB").arg(QLocale::c().toString(double(bytes) / (1024 * 1024), 'f', 1));
}

QString sqliteVersion(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // A failed query or an empty result shows "未知" instead of an error, so the dialog still opens.
    if (q.exec(QStringLiteral("select sqlite_version()")) && q.next())
        return q.value(0).toString();
    return QStringLiteral("未知");
}

} // namespace

TfrmAbout::TfrmAbout(Session &session, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于"));
    const QSqlDatabase db = session.database();

    const QString file = db.databaseName();
    const QFileInfo info(file);
    const QString manual = HelpTopics::manualIndex();
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("版本"), BuildInfo::version()},
        {QStringLiteral("构建日期"), BuildInfo::buildDate()},
        {QStringLiteral("Qt 版本"), QString::fromLatin1(qVersion())},
        {QStringLiteral("SQLite 版本"), sqliteVersion(db)},
        {QStringLiteral("数据库文件"), QDir::toNativeSeparators(file)},
        {QStringLiteral("文件大小"), info.exists() ? sizeText(info.size()) : QStringLiteral("文件不存在")},
        {QStringLiteral("数据库结构版本"), QString::number(Schema::version(db))},
        {QStringLiteral("应用目录"), QDir::toNativeSeparators(AppPaths::exeDir())},
        {QStringLiteral("说明书"),
         manual.isEmpty() ? QStringLiteral("未安装") : QDir::toNativeSeparators(QFileInfo(manual).absolutePath())},
    };

    auto *title = new QLabel(QStringLiteral("计件工资管理系统"));
    title->setObjectName(QStringLiteral("lblTitle"));
    // The title is 1.5 times the base font in whichever unit it carries: 14 pixels become 21 by
    // integer arithmetic, a point size is scaled directly.
    QFont big = title->font();
    // The application font is set in pixels.
    if (big.pixelSize() > 0)
        big.setPixelSize(big.pixelSize() * 3 / 2);
    else
        big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    title->setFont(big);
    auto *icon = new QLabel;
    icon->setPixmap(ToolIcons::icon(ToolIcons::Kind::PaySheet).pixmap(48, 48));
    auto *head = new QHBoxLayout;
    head->addWidget(icon);
    head->addWidget(title, 1);

    auto *form = new QFormLayout;
    for (const auto &[label, value] : rows) {
        auto *text = new QLabel(value);
        // Someone may need to copy a path; the dialog is as wide as the longest.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label + QStringLiteral("："), text);
        // The same text as the row, with the full-width colon, so facts() matches what is shown.
        m_facts << label + QStringLiteral("：") + value;
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addSpacing(8);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // As tall as its lines, never stretched apart.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(520);
}

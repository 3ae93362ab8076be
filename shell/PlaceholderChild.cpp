/*
 * A child window showing only a "not yet provided" note, with the caption, object name and class
 * name of the form it replaces.
 */
#include "shell/PlaceholderChild.h"

#include "shell/ToolBars.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

PlaceholderChild::PlaceholderChild(const QString &standsFor, const QString &caption, Kind kind)
    : m_standsFor(standsFor)
{
    setObjectName(standsFor.mid(1)); // TfrmJjgx -> frmJjgx
    setWindowTitle(caption);
    setActivatesNormal(kind == Normal);

    auto *note = new QLabel(QStringLiteral("该功能尚未提供"));
    note->setObjectName(QStringLiteral("lblNotYet"));
    note->setAlignment(Qt::AlignCenter);
    QFont f = note->font();
    f.setPixelSize(18);
    note->setFont(f);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);

    // A Maximised placeholder gets a 退出 button on the tool bar that closes it; a Normal one just
    // gets a modest starting size.
    if (kind == Maximised) {
        QAction *exit = ToolBars::addButton(toolBar(), QStringLiteral("btnExit"), QStringLiteral("退出"),
                                            ToolIcons::Kind::Exit);
        connect(exit, &QAction::triggered, this, &MdiChild::closeWindow);
    } else {
        resize(420, 300);
    }
}

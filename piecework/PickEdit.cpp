/*
 * Gives the line edit a trailing three-dot action, keeps the tool button the edit shows for it,
 * and forwards the action's trigger as buttonClicked().
 */
#include "piecework/PickEdit.h"

#include <QAction>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace {
// Three dots, the usual sign of "choose from a list".
QIcon pickIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QRectF(2.5 + i * 4.0, 10.0, 3.0, 3.0));
    return QIcon(pm);
}
} // namespace

PickEdit::PickEdit(QWidget *parent) : QLineEdit(parent)
{
    QAction *pick = addAction(pickIcon(), QLineEdit::TrailingPosition);
    pick->setToolTip(QStringLiteral("选择"));
    // The action appears as a child tool button, found here by its default action.
    for (QToolButton *b : findChildren<QToolButton *>()) {
        if (b->defaultAction() == pick) {
            m_button = b;
            b->setFocusPolicy(Qt::NoFocus);
            b->setCursor(Qt::ArrowCursor);
        }
    }
    connect(pick, &QAction::triggered, this, &PickEdit::buttonClicked);
}

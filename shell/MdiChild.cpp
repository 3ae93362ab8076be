#include "shell/MdiChild.h"

#include "shell/EnterMovesOn.h"
#include "shell/StatusLine.h"
#include "shell/ToolBars.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QToolBar>

MdiChild::MdiChild(QWidget *parent) : QWidget(parent)
{
    InstallDateFieldsOneStop(); // filter panels have date fields too
}

MdiChild::~MdiChild()
{
    // Once docked the tool bar belongs to the main window's widget tree; it goes with us.
    delete m_toolBar.data();
}

QString MdiChild::formClassName() const
{
    return QString::fromLatin1(metaObject()->className());
}

QToolBar *MdiChild::toolBar()
{
    if (!m_toolBar) {
        m_toolBar = new QToolBar;
        m_toolBar->setObjectName(objectName().isEmpty() ? QStringLiteral("ToolBar")
                                                        : objectName() + "ToolBar");
        ToolBars::setUp(m_toolBar);
        m_toolBar->hide();
    }
    return m_toolBar;
}

QMdiSubWindow *MdiChild::subWindow() const
{
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

void MdiChild::closeWindow()
{
    if (QMdiSubWindow *frame = subWindow())
        frame->close();
    else
        close();
}

void MdiChild::closeWithoutAsking()
{
    m_closeAgreed = true;
    closeWindow();
}

void MdiChild::closeEvent(QCloseEvent *event)
{
    if (!m_closeAgreed && !mayClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // Closing only the inner widget would leave an empty frame behind.
    if (event->isAccepted())
        if (QMdiSubWindow *frame = subWindow())
            frame->close();
}

// Reached by the keys that no control of the window took.
void MdiChild::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (hasUnsavedValues()) {
            ShowStatus(this, QStringLiteral("窗口中输入的数据还没有保存，按Esc不关闭窗口；要关闭请按“退出”"));
            return;
        }
        closeWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

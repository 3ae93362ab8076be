#include "shell/MainFrm.h"

#include "app/MainDM.h"
#include "shell/Msg.h"
#include "store/DBFun.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>

TfrmMain::TfrmMain(TdmMain *dm, QWidget *parent) : QMainWindow(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(Caption());
    m_mdi = new QMdiArea;
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setBackground(QColor(0x7A, 0x93, 0xB3));
    setCentralWidget(m_mdi);

    auto *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    const int widths[3] = {200, 200, 50};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel;
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        bar->addWidget(m_panels[i], i == 2 ? 1 : 0);
    }
    FormCreate();
}

QString TfrmMain::Caption()
{
    return QStringLiteral("Travik计件工资管理系统【V9.3.8】(build20150103)");
}

void TfrmMain::FormCreate()
{
    m_panels[0]->setText(QStringLiteral("操作员：") + m_dm->CurrentOperatorName);
    m_panels[1]->setText(QStringLiteral("业务日期：") + m_dm->BusinessDate.toString(QStringLiteral("yyyy-MM-dd")));
    m_panels[2]->setText(QStringLiteral("使用单位：") + ReadParam(m_dm->conZt(), 8));
}

QString TfrmMain::statusText(int panel) const
{
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (!Msg::ask(QStringLiteral("确认要退出吗？"))) {
        event->ignore();
        return;
    }
    event->accept();
}

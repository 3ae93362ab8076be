/*
 * Hosts a CodeTableEditor over the common processes in a modal dialog with no margins. The
 * editor's close request is routed through reject.
 */
#include "masterdata/JjgxDef.h"

#include "masterdata/CodeTableEditor.h"

#include <QVBoxLayout>

TfrmJjgxDef::TfrmJjgxDef(QSqlDatabase db, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmJjgxDef"));
    setWindowTitle(CodeTableSpec::commonProcesses().caption);
    m_editor = new CodeTableEditor(std::move(db), CodeTableSpec::commonProcesses(), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    connect(m_editor, &CodeTableEditor::closeRequested, this, &TfrmJjgxDef::reject);
}

void TfrmJjgxDef::reject()
{
    // Declining the prompt keeps the dialog open.
    if (m_editor->confirmClose())
        QDialog::reject();
}

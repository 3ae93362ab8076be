/*
 * Builds the common body of the pickers: a fixed-size dialog with a tree inside a group box and OK
 * and cancel buttons. fill stores each node's code and second value in item roles and makes a
 * start node current. btnOkClick gathers the choice into three parallel lists, calls the derived
 * takeChoice(), and then accepts. The multi-select flag decides whether the ticked boxes or the
 * current item count, and startAt must be set before fill for it to apply.
 */
#include "masterdata/TreePicker.h"

#include "shell/Application.h"
#include "store/CodeKey.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int CodeRole = Qt::UserRole;
// The second value sits in its own role, beside the code.
constexpr int SecondRole = Qt::UserRole + 1;
} // namespace

TreePicker::TreePicker(QSqlDatabase db, const QString &caption, const QString &frameCaption, const QString &okCaption,
                       const QString &cancelCaption, QSize size, QWidget *parent)
    : QDialog(parent), m_db(std::move(db))
{
    setWindowTitle(caption);
    // Keeps only a title bar with close and minimize, matching the fixed size below.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size);

    tv = new QTreeWidget;
    tv->setObjectName(QStringLiteral("tv"));
    tv->setHeaderHidden(true);
    tv->setRootIsDecorated(false);
    tv->setUniformRowHeights(true);
    m_frame = new QGroupBox(frameCaption);
    m_frame->setObjectName(QStringLiteral("grpList"));
    auto *frameLayout = new QVBoxLayout(m_frame);
    frameLayout->addWidget(tv);

    auto *ok = new QPushButton(okCaption);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(cancelCaption);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // With auto-default off, the cancel button does not become the default when it has focus, so
    // Enter still goes to OK.
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_frame, 1);
    layout->addLayout(buttons);

    ConnectGuarded(ok, &QPushButton::clicked, this, &TreePicker::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(tv, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        // A double click runs the same path as OK, on the node that was clicked.
        tv->setCurrentItem(item);
        btnOkClick();
    });
}

// Works before or after fill. Turning multi-select on keeps any existing tick and leaves other
// nodes unchecked. Turning it off clears the check-state role, which removes the box.
void TreePicker::setMultiSelect(bool on)
{
    m_multi = on;
    for (int i = 0; i < tv->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tv->topLevelItem(i);
        if (on)
            item->setCheckState(0, item->data(0, Qt::CheckStateRole).isValid() ? item->checkState(0) : Qt::Unchecked);
        else
            item->setData(0, Qt::CheckStateRole, QVariant());
    }
}

void TreePicker::fill(const QList<Node> &nodes)
{
    tv->clear();
    for (const Node &n : nodes) {
        auto *item = new QTreeWidgetItem(tv, QStringList{n.text});
        item->setData(0, CodeRole, n.code);
        item->setData(0, SecondRole, n.second);
        if (m_multi)
            item->setCheckState(0, Qt::Unchecked);
    }
    // The first entry (or the one asked for) is chosen to begin with: Enter takes it, Down goes
    // to the next.
    QTreeWidgetItem *start = tv->topLevelItemCount() > 0 ? tv->topLevelItem(0) : nullptr;
    // Skipped when no start code is set; otherwise the first node whose code matches by SameCode
    // wins.
    for (int i = 0; i < tv->topLevelItemCount() && !m_startCode.isEmpty(); ++i)
        if (SameCode(tv->topLevelItem(i)->data(0, CodeRole).toString(), m_startCode)) {
            start = tv->topLevelItem(i);
            break;
        }
    if (start) {
        tv->setCurrentItem(start);
        tv->scrollToItem(start);
    }
}

void TreePicker::btnOkClick()
{
    QStringList codes, texts, seconds;
    auto take = [&](const QTreeWidgetItem *item) {
        codes << item->data(0, CodeRole).toString();
        texts << item->text(0);
        seconds << item->data(0, SecondRole).toString();
    };
    if (m_multi) {
        // Only ticked nodes count, the selected one too.
        for (int i = 0; i < tv->topLevelItemCount(); ++i)
            if (tv->topLevelItem(i)->checkState(0) == Qt::Checked)
                take(tv->topLevelItem(i));
    } else {
        const QTreeWidgetItem *current = tv->currentItem();
        // A current node that is no longer selected does not count, and the dialog then stays
        // open.
        if (!current || !current->isSelected())
            return;
        take(current);
    }
    // When nothing is ticked, the joined codes are empty, and the dialog stays open without
    // changing the earlier choice.
    if (codes.join(QLatin1Char(',')).isEmpty())
        return;
    // The stored lists change only on a valid choice, so a cancel leaves the previous ones.
    // takeChoice() runs before accept() closes the dialog.
    m_codes = codes;
    m_texts = texts;
    m_seconds = seconds;
    takeChoice();
    accept();
}

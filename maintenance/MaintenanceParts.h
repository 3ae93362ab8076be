#pragma once

#include <QStringList>

class QDialog;
class QFrame;
class QLabel;
class QLayout;
class QProgressBar;
class QPushButton;
class QHBoxLayout;
class QWidget;

// Pieces the backup and restore dialogs share, so that the two look alike.
namespace MaintenanceParts {

enum class Tone { Advice, Warning };

// The panel of notes at the top of the dialog: an icon and one line per note.
QFrame *notesPanel(const QStringList &lines, Tone tone);

// 0 to 100 per cent.
QProgressBar *progressBar();

// The command button (the default button: Enter presses it) and 取消(&C) at the bottom right.
QHBoxLayout *buttonRow(QPushButton **yes, const QString &yesCaption, QPushButton **cancel);

// Lays the dialog out: the notes, the fields, the buttons at the bottom; as tall as the notes
// need at the dialog's width, no taller.
void layOut(QDialog *dialog, QFrame *notes, QLayout *fields, QHBoxLayout *buttons);

// Keeps the dialog from closing while an operation runs and shows the work as busy: the buttons
// are disabled and the wait cursor is shown for the guard's lifetime.
class BusyGuard {
public:
    BusyGuard(QDialog *dialog, bool *busy);
    ~BusyGuard();
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    bool *m_busy;
    QList<QPushButton *> m_disabled;
    QWidget *m_focus;
};

// Lets the progress bar paint while the work runs on the user-interface thread; clicks and keys
// wait until the work is done.
void showProgress(QProgressBar *bar, int percent);

} // namespace MaintenanceParts

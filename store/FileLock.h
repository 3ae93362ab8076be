#pragma once

#include <QString>

// An advisory lock on a file, held through an open file description of its own (Linux "OFD"
// locks): two holders conflict even inside one process, changing a shared lock into an
// exclusive one either succeeds or leaves the shared lock as it was, and a killed process
// leaves nothing behind. Only the file's first byte is locked, so SQLite's own locks on a
// database file (a gigabyte further on) never meet it.
class FileLock {
public:
    enum class Mode { Shared, Exclusive };
    enum class Result {
        Taken,       // held in the mode asked for
        Busy,        // another holder's lock stands in the way (the lock held before is kept)
        Unavailable, // the file cannot be opened or made (a folder nobody may write into)
    };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Takes the lock on path (made, private to its owner, when missing), or changes the mode of
    // the lock held on it. Waits up to waitMs for other holders; 0 tries once. A lock held on
    // another file is released first.
    Result take(const QString &path, Mode mode, int waitMs = 0);
    void release();

    bool isHeld() const { return m_fd >= 0 && m_held; }
    Mode mode() const { return m_mode; }
    QString path() const { return m_path; }

    // Whether someone holds a lock on the file that an exclusive lock would meet. False for a
    // missing file.
    static bool isHeldElsewhere(const QString &path);

private:
    int m_fd = -1;
    bool m_held = false;
    Mode m_mode = Mode::Shared;
    QString m_path;
};

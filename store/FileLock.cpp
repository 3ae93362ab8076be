/*
 * Holds one OFD lock on a file's first byte. take opens the file once, keeps the descriptor in
 * m_fd and repeats a non-blocking lock request until it is granted or the wait runs out. release
 * closes the descriptor, which drops the lock.
 */
#include "store/FileLock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct flock firstByte(short type)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    fl.l_pid = 0; // required for open file description locks
    return fl;
}

} // namespace

FileLock::~FileLock()
{
    release();
}

FileLock::Result FileLock::take(const QString &path, Mode mode, int waitMs)
{
    if (m_fd >= 0 && m_path != path)
        release();
    if (m_fd < 0) {
        const QByteArray name = QFile::encodeName(path);
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return Result::Unavailable;
        // Made by us: private whatever the umask. A lock file of someone else keeps its rights.
        struct stat st;
        if (::fstat(m_fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
            ::fchmod(m_fd, 0600);
        m_path = path;
        m_held = false;
    }
    struct flock fl = firstByte(mode == Mode::Exclusive ? F_WRLCK : F_RDLCK);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // F_OFD_SETLK never blocks, and on a descriptor that already holds the lock it changes the
        // lock's mode.
        if (::fcntl(m_fd, F_OFD_SETLK, &fl) == 0) {
            m_held = true;
            m_mode = mode;
            return Result::Taken;
        }
        // EAGAIN, EACCES and EINTR mean another holder or an interrupted call, and they are
        // retried; any other error ends the attempt.
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            if (!m_held)
                release();
            return Result::Unavailable;
        }
        if (clock.elapsed() >= waitMs) {
            // A lock that was not held before leaves nothing open behind it.
            if (!m_held)
                release();
            return Result::Busy;
        }
        // Polls every 20 ms; with waitMs 0 the first refusal returns Busy at once.
        QThread::msleep(20);
    }
}

void FileLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the description drops its lock
    m_fd = -1;
    m_held = false;
    m_path.clear();
}

bool FileLock::isHeldElsewhere(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock fl = firstByte(F_WRLCK);
    // A fresh description conflicts even with this process's own locks. l_type comes back F_UNLCK
    // when nothing stands in the way.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

#include "readers/XlsReader.h"

#include "readers/ReaderParts.h"

#include <QDeadlineTimer>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <unordered_map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// FreeXL trusts the lengths a workbook gives: a damaged or hostile .xls can make it read past
// its buffers. It therefore reads in a child process of its own, which sends what FreeXL gives
// through a pipe and may take no more than kTimeLimitMs and (outside sanitizer builds) 2 GB.
// Whatever happens to the child, the program refuses the file with its message; the cells are
// made into sheets here.

namespace SpreadsheetReader {

using namespace parts;

namespace {

constexpr int kTimeLimitMs = 60000;

// What the child answers first.
enum Answer : unsigned char { Read, NotReadable, OutOfMemory, Password, TooManyCells };

// A cell of shared text (FREEXL_CELL_SST_TEXT) whose text the child has sent before: only its
// number in the order first sent follows. Names in a register repeat on every row; each is
// sent and made into a QString once, and the cells share it.
constexpr unsigned char kSharedTextAgain = 200;

// The child's side: everything FreeXL gives, in a plain form.
class Writer {
public:
    explicit Writer(int fd) : m_fd(fd) {}
    ~Writer() { flush(); }
    template <typename T> void put(T v) { bytes(&v, sizeof v); }
    void text(const char *s)
    {
        const unsigned int n = s ? unsigned(std::strlen(s)) : 0;
        put(n);
        bytes(s, n);
    }
    void bytes(const void *p, size_t n)
    {
        m_buffer.append(static_cast<const char *>(p), n);
        if (m_buffer.size() >= (1 << 16))
            flush();
    }
    void flush()
    {
        const char *p = m_buffer.data();
        size_t left = m_buffer.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(3);
            p += n;
            left -= size_t(n);
        }
        m_buffer.clear();
    }

private:
    int m_fd;
    std::string m_buffer;
};

[[noreturn]] void readInChild(const QByteArray &path, int fd)
{
#if !defined(__SANITIZE_ADDRESS__) && !(defined(__has_feature) && __has_feature(address_sanitizer))
    // The sanitizers reserve far more address space than this; there the time limit alone holds.
    constexpr rlim_t kMemoryLimit = rlim_t(2) << 30;
    const rlimit limit{kMemoryLimit, kMemoryLimit};
    setrlimit(RLIMIT_AS, &limit);
#endif
    // What FreeXL or a sanitizer would say about the file is not for the user's terminal.
    if (const int null = open("/dev/null", O_WRONLY); null >= 0)
        dup2(null, STDERR_FILENO);
    Writer out(fd);
    const void *handle = nullptr;
    const int rc = freexl_open(path.constData(), &handle);
    if (rc != FREEXL_OK) {
        out.put(rc == FREEXL_INSUFFICIENT_MEMORY ? OutOfMemory : NotReadable);
        out.flush();
        _exit(0);
    }
    unsigned int info = 0;
    unsigned int sheetCount = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        out.put(Password);
    } else if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK) {
        out.put(NotReadable);
    } else {
        out.put(Read);
        out.put(sheetCount);
        qint64 budget = kMaxCells;
        // FreeXL hands out each shared text as the same pointer into its table of them.
        std::unordered_map<const char *, unsigned int> sent;
        for (unsigned int s = 0; s < sheetCount; ++s) {
            const char *name = nullptr;
            unsigned int rows = 0;
            unsigned short columns = 0;
            if (freexl_get_worksheet_name(handle, (unsigned short)s, &name) != FREEXL_OK)
                name = nullptr;
            out.text(name);
            if (freexl_select_active_worksheet(handle, (unsigned short)s) != FREEXL_OK ||
                freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
                out.put(NotReadable);
                break;
            }
            // Every cell of the sheet's range is asked for, so the range is what it costs.
            const unsigned short width = std::min<unsigned short>(columns, kMaxColumns);
            budget -= qint64(rows) * width;
            if (budget < 0) {
                out.put(TooManyCells);
                break;
            }
            out.put(Read);
            out.put(rows);
            out.put(width);
            for (unsigned int r = 0; r < rows; ++r)
                for (unsigned short c = 0; c < width; ++c) {
                    FreeXL_CellValue v;
                    if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                        v.type = FREEXL_CELL_NULL;
                    if (v.type == FREEXL_CELL_SST_TEXT && v.value.text_value) {
                        const auto [it, added] = sent.try_emplace(v.value.text_value, unsigned(sent.size()));
                        if (!added) {
                            out.put(kSharedTextAgain);
                            out.put(it->second);
                            continue;
                        }
                    }
                    out.put((unsigned char)v.type);
                    switch (v.type) {
                    case FREEXL_CELL_INT:
                        out.put(v.value.int_value);
                        break;
                    case FREEXL_CELL_DOUBLE:
                        out.put(v.value.double_value);
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                    case FREEXL_CELL_TIME:
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                        out.text(v.value.text_value);
                        break;
                    default:
                        break;
                    }
                }
        }
    }
    out.flush();
    _exit(0);
}

// The child reading one file, and what it sends: read as the answer is taken apart, so that the
// child's reading and ours go side by side. All of it counts against kMaxPartBytes and the time
// limit; whatever is left when the answer has been taken apart is read too (finish()).
class Child {
public:
    explicit Child(const QString &fileName) : m_fileName(fileName), m_deadline(kTimeLimitMs)
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw AppError(QStringLiteral("无法读取文件：%1").arg(shownName(fileName)));
        const QByteArray path = QFile::encodeName(fileName);
        m_pid = fork();
        if (m_pid < 0) {
            close(fds[0]);
            close(fds[1]);
            throw AppError(QStringLiteral("无法读取文件：%1").arg(shownName(fileName)));
        }
        if (m_pid == 0) {
            close(fds[0]);
            readInChild(path, fds[1]);
        }
        close(fds[1]);
        m_fd = fds[0];
        // Fewer turns between the two of us; the pipe keeps its size where it may not grow.
        fcntl(m_fd, F_SETPIPE_SZ, 1 << 20);
    }
    ~Child() { end(); }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // The next n bytes of the answer; a refusal of the file when it ends before them.
    const char *take(size_t n)
    {
        while (qsizetype(n) > m_buffer.size() - m_at)
            if (!more())
                notReadable(m_fileName, QStringLiteral("Excel"));
        const char *p = m_buffer.constData() + m_at;
        m_at += qsizetype(n);
        return p;
    }

    // Reads the rest and waits for the child. Throws the refusal of a child that sent too much,
    // was stopped or failed.
    void finish()
    {
        while (more())
            m_buffer.clear(), m_at = 0;
        end();
        if (m_tooLarge)
            throw AppError(QStringLiteral("文件太大，无法读取：%1").arg(shownName(m_fileName)));
        if (m_stopped || !WIFEXITED(m_status) || WEXITSTATUS(m_status) != 0)
            notReadable(m_fileName, QStringLiteral("Excel"));
    }

private:
    // Adds what the child sends next to the buffer; false at its end, once out of time or when
    // it has sent too much.
    bool more()
    {
        if (m_fd < 0)
            return false;
        if (m_at > 0 && m_at >= m_buffer.size() / 2) { // what was taken apart is not kept
            m_buffer.remove(0, m_at);
            m_at = 0;
        }
        constexpr qsizetype kChunk = 1 << 16;
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            const int ready = poll(&p, 1, int(std::max<qint64>(m_deadline.remainingTime(), 0)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0) { // out of time
                m_stopped = true;
                break;
            }
            const qsizetype had = m_buffer.size();
            m_buffer.resize(had + kChunk);
            const ssize_t n = read(m_fd, m_buffer.data() + had, size_t(kChunk));
            m_buffer.resize(had + std::max<qsizetype>(n, 0));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            m_received += n;
            if (m_received > kMaxPartBytes) {
                m_tooLarge = m_stopped = true;
                break;
            }
            return true;
        }
        close(m_fd);
        m_fd = -1;
        return false;
    }

    // The child stopped when it is not done, and waited for.
    void end()
    {
        if (m_pid <= 0)
            return;
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
            m_stopped = true;
        }
        if (m_stopped)
            kill(m_pid, SIGKILL);
        while (waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
        }
        m_pid = 0;
    }

    QString m_fileName;
    QDeadlineTimer m_deadline;
    pid_t m_pid = 0;
    int m_fd = -1;
    int m_status = 0;
    bool m_stopped = false;
    bool m_tooLarge = false;
    qint64 m_received = 0;
    QByteArray m_buffer;
    qsizetype m_at = 0; // the next byte of the buffer to take
};

// Takes the child's answer apart.
class Reader {
public:
    explicit Reader(Child &child) : m_child(child) {}
    template <typename T> T get()
    {
        T v;
        std::memcpy(&v, m_child.take(sizeof v), sizeof v);
        return v;
    }
    QString text()
    {
        const auto n = get<unsigned int>();
        return QString::fromUtf8(m_child.take(n), qsizetype(n));
    }

private:
    Child &m_child;
};

void refuse(Answer answer, const QString &fileName)
{
    switch (answer) {
    case Read:
        return;
    case OutOfMemory:
        throw AppError(QStringLiteral("内存不足，无法读取文件：%1").arg(shownName(fileName)));
    case Password:
        throw AppError(QStringLiteral("文件有密码保护，请先在Excel中取消密码：%1").arg(shownName(fileName)));
    case TooManyCells:
        CellBudget::overspent(fileName);
    case NotReadable:
        break;
    }
    notReadable(fileName, QStringLiteral("Excel"));
}

// The sheets of the child's answer.
std::vector<Sheet> readAnswer(Child &child, const QString &fileName)
{
    Reader in(child);
    refuse(Answer(in.get<unsigned char>()), fileName);
    const auto sheetCount = in.get<unsigned int>();
    std::vector<Sheet> sheets;
    std::vector<QString> shared; // the shared texts, in the order the child first sent them
    CellBudget budget(fileName);
    for (unsigned int s = 0; s < sheetCount; ++s) {
        Sheet sheet;
        sheet.name = in.text();
        refuse(Answer(in.get<unsigned char>()), fileName);
        const auto rows = in.get<unsigned int>();
        const auto width = in.get<unsigned short>();
        budget.spend(qint64(rows) * width);
        sheet.rows.reserve(std::min(rows, 65536u)); // what the format holds, whatever the file says
        for (unsigned int r = 0; r < rows; ++r) {
            SheetRow row;
            row.line = int(std::min(r, 1u << 30)) + 1;
            row.cells.resize(width);
            for (SheetCell &cell : row.cells) {
                switch (in.get<unsigned char>()) {
                case FREEXL_CELL_INT:
                    cell.kind = SheetCell::Kind::Number;
                    cell.number = in.get<int>();
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.kind = SheetCell::Kind::Number;
                    cell.number = in.get<double>();
                    break;
                case FREEXL_CELL_SST_TEXT:
                    cell.kind = SheetCell::Kind::Text;
                    cell.text = in.text();
                    shared.push_back(cell.text);
                    break;
                case kSharedTextAgain: {
                    const auto n = in.get<unsigned int>();
                    if (n >= shared.size())
                        notReadable(fileName, QStringLiteral("Excel"));
                    cell.kind = SheetCell::Kind::Text;
                    cell.text = shared[n];
                    break;
                }
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_TIME:
                    cell.kind = SheetCell::Kind::Text;
                    cell.text = in.text();
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                    cell.kind = SheetCell::Kind::Date;
                    cell.text = in.text();
                    break;
                default:
                    break;
                }
            }
            keepRow(sheet.rows, std::move(row));
        }
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

// What the child read, once it is done.
std::vector<Sheet> sheetsOf(Child &child, const QString &fileName)
{
    std::vector<Sheet> sheets;
    try {
        sheets = readAnswer(child, fileName);
    } catch (const AppError &) {
        // What became of the child is said before what its answer lacks.
        child.finish();
        throw;
    }
    child.finish();
    return sheets;
}

} // namespace

std::vector<Sheet> readXls(const QString &fileName)
{
    Child child(fileName);
    return sheetsOf(child, fileName);
}

std::future<std::vector<Sheet>> startReadingXls(const QString &fileName)
{
    // The child is started before the thread: a process forked while another thread of ours is
    // busy could find a lock of that thread's taken for good.
    auto child = std::make_shared<Child>(fileName);
    return std::async(std::launch::async, [child, fileName] { return sheetsOf(*child, fileName); });
}

} // namespace SpreadsheetReader

#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <functional>
#include <vector>

// Reading the times of repeated runs and the memory the process holds.
namespace Bench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The quickest run: the machine is shared, the quickest run is the least disturbed.
inline double best(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

// A line of /proc/self/status in kB ("VmRSS:" now, "VmHWM:" the peak); 0 where there is none.
inline long statusKb(const char *key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return 0;
}

// One run of fn, in milliseconds.
inline double timeMs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e6;
}

// The quickest of runs runs of fn, in milliseconds; after, when given, follows each run untimed
// (to undo what the run wrote).
inline double bestMs(int runs, const std::function<void()> &fn, const std::function<void()> &after = {})
{
    double quickest = 1e300;
    for (int i = 0; i < runs; ++i) {
        quickest = std::min(quickest, timeMs(fn));
        if (after)
            after();
    }
    return quickest;
}

// The processor time this thread has used, in milliseconds: what a step costs when the shared
// machine keeps it waiting.
inline double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One line of the table bench/run-all.sh prints, marked so the script finds it among the
// benchmark's own lines: the job, our median and the floor's (already with their units), our
// time over the floor's, the limit aimed for and the memory a row takes (empty where the
// benchmark does not measure it; no ratio where there is no floor, ratio 0).
inline void tableRow(const char *job, const QByteArray &ours, const QByteArray &floor, double ratio,
                     const char *target, const QByteArray &perRow = {})
{
    const QByteArray r = ratio > 0 ? QByteArray::number(ratio, 'f', 2) + "x" : QByteArray();
    std::printf("TABLE|%s|%s|%s|%s|%s|%s\n", job, ours.constData(), floor.constData(), r.constData(), target,
                perRow.constData());
}

inline QByteArray msText(double ms)
{
    return QByteArray::number(ms, 'f', 1) + " ms";
}

// The times of runs runs of fn in milliseconds; after, when given, follows each run untimed.
inline std::vector<double> runsMs(int runs, const std::function<void()> &fn, const std::function<void()> &after = {})
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(timeMs(fn));
        if (after)
            after();
    }
    return times;
}

inline long rssKb()
{
    return statusKb("VmRSS:");
}

// The bytes the heap has handed out and not yet had back. Unlike the resident size this
// counts what is allocated where earlier runs freed memory (the allocator keeps that from
// the system), so the memory of loaded rows is measured whatever ran before.
inline qint64 heapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks) + qint64(m.hblkhd);
}

} // namespace Bench

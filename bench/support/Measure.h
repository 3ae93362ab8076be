#pragma once

#include <QByteArray>
#include <QFile>
#include <algorithm>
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

inline long rssKb()
{
    return statusKb("VmRSS:");
}

} // namespace Bench

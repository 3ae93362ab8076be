#pragma once

#include <QList>

// The lines of a file written for someone else (the bank's transfer file, the tax declaration):
// each line is written, refused (error), written with a warning, or left out. What both files
// count and write of them is the same; the line types differ in what they carry besides.
namespace CheckedLines {

template <typename Line> int refused(const QList<Line> &lines)
{
    int n = 0;
    for (const Line &l : lines)
        n += !l.leftOut && !l.error.isEmpty();
    return n;
}

template <typename Line> int warnings(const QList<Line> &lines)
{
    int n = 0;
    for (const Line &l : lines)
        n += !l.leftOut && l.error.isEmpty() && !l.warning.isEmpty();
    return n;
}

template <typename Line> int leftOut(const QList<Line> &lines)
{
    int n = 0;
    for (const Line &l : lines)
        n += l.leftOut;
    return n;
}

// The lines that go into the file: all but those left out, and without the refused ones when
// they are skipped.
template <typename Line> QList<Line> written(const QList<Line> &lines, bool skipBad)
{
    QList<Line> out;
    for (const Line &l : lines)
        if (!l.leftOut && (l.error.isEmpty() || !skipBad))
            out << l;
    return out;
}

} // namespace CheckedLines

#pragma once

#include "store/RecordSet.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One field's values over every row of a RecordSet, kept by the field's kind: numbers and
// dates (milliseconds, UTC wall clock) in one plain array, texts as indexes into a pool of
// the column's distinct strings (codes and names repeat a great deal), expressions as
// QVariant. A 32-byte QVariant per cell made ten columns cost 320 bytes a row before any text.
//
// A value that is not of the column's kind (a stored text that is no date, kept as it was
// read) is kept aside as it is: value() gives back exactly the QVariant that was put in.
class RecordSetColumn {
public:
    explicit RecordSetColumn(FieldType kind = FieldType::Variant) : m_kind(kind) {}

    FieldType kind() const { return m_kind; }
    int size() const { return int(m_tag.size()); }

    QVariant value(int row) const;
    // The cell's number for a sum: a plain number of a numeric column; false when the value
    // needs the general reading (text, kept-aside values).
    bool number(int row, double *out) const;

    // Values are converted to the column's kind beforehand (RecordSet::convert).
    void set(int row, const QVariant &v);
    void append(const QVariant &v);
    void appendNull();

    // Reading straight from a result: the plain cases without a QVariant in between.
    void appendInteger(qint64 v);
    void appendDouble(double v);
    void appendDate(qint64 msecsUtc);
    // The text of the UTF-8 bytes, shared with the earlier cells of the same text.
    void appendUtf8(const char *bytes, int size);
    // The same for a text that comes as a QString (a server's rows).
    void appendText(const QString &text);
    // The load is over: the look-up table of the texts read goes.
    void endLoad();
    // Gives back the room kept for further rows (after a whole result is read).
    void squeeze();

    void remove(int row);
    // Only the first rows stay.
    void truncate(int rows);
    // Orders two cells as RecordSet's sort does (null first, text ignoring letter case);
    // false when a value needs the general comparison.
    bool compare(int a, int b, int *out) const;
    // Row i becomes the row order[i] was.
    void permute(const std::vector<int> &order);

    // The wall-clock time kept as UTC of milliseconds since the epoch.
    static QDateTime dateOf(qint64 msecs);

private:
    enum Tag : quint8 { Null, Plain, Aside };
    quint32 addAside(const QVariant &v);
    quint32 addText(const QString &s);
    void dropped(int row);
    void compact();
    std::string_view loadedBytes(quint32 entry) const
    {
        return std::string_view(m_bytes.data() + m_offsets[entry], m_offsets[entry + 1] - m_offsets[entry]);
    }
    template<typename Make>
    quint32 loaded(std::string_view key, bool utf16, Make make);
    bool wide() const { return m_kind == FieldType::Integer || m_kind == FieldType::Float || m_kind == FieldType::Date; }

    FieldType m_kind;
    std::vector<quint8> m_tag;
    std::vector<quint64> m_wide;  // Integer, Float (its bits), Date; or the index of an aside value
    std::vector<quint32> m_index; // Text: index into m_pool; or the index of an aside value
    std::vector<QVariant> m_any;  // Variant
    std::vector<QString> m_pool;
    std::vector<QVariant> m_aside;
    size_t m_unused = 0; // pool and aside entries written over since the last compact()

    // While loading: the distinct texts read so far, found by their bytes. m_slots is an open
    // addressing table of entry + 1; entry e has the bytes m_bytes[m_offsets[e]..m_offsets[e+1])
    // and the pool index m_entries[e].
    std::vector<quint32> m_slots;
    std::vector<quint32> m_entries;
    std::vector<quint32> m_offsets;
    std::string m_bytes;
    bool m_loadUtf16 = false;
    quint32 m_last = ~quint32(0); // the entry read last
    size_t m_loadCount = 0;       // texts looked up in this load
    bool m_unique = false;        // they hardly repeat: no more look-ups in this load
};

// Small pieces the record set's files share.
namespace RecordSetInternal {
// Values compare as null when invalid or null, otherwise as QVariant does.
inline bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

inline bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool an = isNullValue(a), bn = isNullValue(b);
    if (an || bn)
        return an == bn;
    return a == b;
}

inline const FieldDef *findDef(const std::vector<FieldDef> &defs, const QString &name)
{
    for (const FieldDef &d : defs)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// Keeps aboutToReset / resetDone paired when loading throws.
struct ResetScope {
    explicit ResetScope(std::function<void()> begin, std::function<void()> end) : m_end(std::move(end)) { begin(); }
    ~ResetScope() { m_end(); }
    std::function<void()> m_end;
};
} // namespace RecordSetInternal

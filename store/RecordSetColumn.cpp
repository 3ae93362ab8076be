/*
 * Keeps one field's cells column by column: a per-row tag says whether a cell is null, a plain
 * value of the column's kind, or a value kept aside exactly as given. Plain numbers and dates sit
 * as 64-bit words in m_wide, plain texts as indexes into m_pool, and Variant columns hold
 * QVariants in m_any. Every append pushes one tag and one payload slot, so the arrays stay
 * row-aligned. While loading, loaded() finds repeated texts by their bytes so they share one pool
 * string, and set() calls compact() to rebuild the pool and aside arrays once enough entries are
 * no longer referred to.
 */
#include "store/RecordSetColumn.h"

#include <QDateTime>
#include <QHashFunctions>
#include <bit>
#include <cstring>

namespace {

// Only a valid QDateTime in UTC counts as a plain date; any other time spec is kept aside, so
// value() returns it unchanged.
bool isCanonicalDate(const QVariant &v, qint64 *msecs)
{
    if (v.typeId() != QMetaType::QDateTime)
        return false;
    const QDateTime dt = v.toDateTime();
    if (!dt.isValid() || dt.timeSpec() != Qt::UTC)
        return false;
    *msecs = dt.toMSecsSinceEpoch();
    return true;
}

} // namespace

QDateTime RecordSetColumn::dateOf(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// Aside cells keep their index in whichever payload array the kind uses (m_wide for numbers and
// dates, m_index for text), matching where append() and set() stored it.
QVariant RecordSetColumn::value(int row) const
{
    const size_t r = size_t(row);
    if (m_kind == FieldType::Variant)
        return m_any[r];
    switch (m_tag[r]) {
    case Null:
        return QVariant();
    case Aside:
        return m_aside[wide() ? size_t(m_wide[r]) : size_t(m_index[r])];
    default:
        break;
    }
    switch (m_kind) {
    case FieldType::Integer:
        return QVariant(qint64(m_wide[r]));
    case FieldType::Float:
        // The double's bit pattern shares the 64-bit array with integers and dates; bit_cast gives
        // back exactly the bits that were stored.
        return QVariant(std::bit_cast<double>(m_wide[r]));
    case FieldType::Date:
        return QVariant(dateOf(qint64(m_wide[r])));
    case FieldType::Text:
        return QVariant(m_pool[m_index[r]]);
    case FieldType::Variant:
        break;
    }
    return QVariant();
}

// A null cell reads as 0, so a sum still counts the row; plain Date and Text cells fall through to
// false, as do aside cells.
bool RecordSetColumn::number(int row, double *out) const
{
    const size_t r = size_t(row);
    if (m_kind == FieldType::Variant || m_tag[r] == Aside)
        return false;
    if (m_tag[r] == Null) {
        *out = 0;
        return true;
    }
    if (m_kind == FieldType::Float) {
        *out = std::bit_cast<double>(m_wide[r]);
        return true;
    }
    if (m_kind == FieldType::Integer) {
        *out = double(qint64(m_wide[r]));
        return true;
    }
    return false;
}

quint32 RecordSetColumn::addAside(const QVariant &v)
{
    m_aside.push_back(v);
    return quint32(m_aside.size() - 1);
}

quint32 RecordSetColumn::addText(const QString &s)
{
    m_pool.push_back(s);
    return quint32(m_pool.size() - 1);
}

// Variant columns push a Plain tag too, because size() counts m_tag for every kind.
void RecordSetColumn::append(const QVariant &v)
{
    if (m_kind == FieldType::Variant) {
        m_any.push_back(v);
        m_tag.push_back(Plain);
        return;
    }
    if (!v.isValid()) {
        appendNull();
        return;
    }
    qint64 ms = 0;
    switch (m_kind) {
    case FieldType::Integer:
        // Only an exact LongLong is plain; a QVariant holding int or a numeric string goes aside
        // instead of being widened.
        if (v.typeId() == QMetaType::LongLong)
            return appendInteger(v.toLongLong());
        break;
    case FieldType::Float:
        if (v.typeId() == QMetaType::Double)
            return appendDouble(v.toDouble());
        break;
    case FieldType::Date:
        if (isCanonicalDate(v, &ms))
            return appendDate(ms);
        break;
    case FieldType::Text:
        if (v.typeId() == QMetaType::QString) {
            m_index.push_back(addText(v.toString()));
            m_tag.push_back(Plain);
            return;
        }
        break;
    case FieldType::Variant:
        break;
    }
    // Not of the column's kind: kept as it is.
    if (wide())
        m_wide.push_back(addAside(v));
    else
        m_index.push_back(addAside(v));
    // The aside index takes the row's one payload slot, keeping the payload array as long as
    // m_tag.
    m_tag.push_back(Aside);
}

// A zero placeholder keeps the payload array aligned; Variant columns tag null as Plain, since
// their QVariant holds the null itself.
void RecordSetColumn::appendNull()
{
    if (m_kind == FieldType::Variant)
        m_any.emplace_back();
    else if (wide())
        m_wide.push_back(0);
    else
        m_index.push_back(0);
    m_tag.push_back(m_kind == FieldType::Variant ? Plain : Null);
}

void RecordSetColumn::appendInteger(qint64 v)
{
    m_wide.push_back(quint64(v));
    m_tag.push_back(Plain);
}

void RecordSetColumn::appendDouble(double v)
{
    m_wide.push_back(std::bit_cast<quint64>(v));
    m_tag.push_back(Plain);
}

void RecordSetColumn::appendDate(qint64 msecsUtc)
{
    m_wide.push_back(quint64(msecsUtc));
    m_tag.push_back(Plain);
}

// The pool index of a text read before in this load, found by its bytes (in the form the
// load reads: UTF-8 from SQLite, UTF-16 of a QString otherwise); otherwise the text made by
// make() joins the pool and the look-up table.
template<typename Make>
quint32 RecordSetColumn::loaded(std::string_view key, bool utf16, Make make)
{
    // The table is rebuilt when the byte form changes, because UTF-8 and UTF-16 bytes of one text
    // differ and must never match each other; 256 slots keep the size a power of two for the mask.
    if (m_slots.empty() || m_loadUtf16 != utf16) {
        endLoad();
        m_loadCount = 0;
        m_slots.assign(256, 0);
        m_offsets.assign(1, 0);
        m_loadUtf16 = utf16;
    }
    // Rows in order often repeat the text of the row before (one operator, one spec).
    if (m_last < m_entries.size() && loadedBytes(m_last) == key)
        return m_entries[m_last];
    // A column of texts that hardly repeat (order numbers) gains nothing from the look-up.
    // Thousands of workers in random order still repeat within a month's rows.
    if (++m_loadCount == 16384 && m_entries.size() > m_loadCount * 3 / 4)
        m_unique = true;
    // After exactly 16384 look-ups, more than 12288 distinct entries turns the look-up off for the
    // rest of this load; each later text gets its own pool entry.
    if (m_unique)
        return addText(make());
    size_t mask = m_slots.size() - 1;
    size_t i = qHashBits(key.data(), key.size()) & mask;
    // Linear probing; slots hold entry + 1 so that 0 marks an empty slot.
    for (; m_slots[i] != 0; i = (i + 1) & mask) {
        const quint32 e = m_slots[i] - 1;
        if (loadedBytes(e) == key) {
            m_last = e;
            return m_entries[e];
        }
    }
    const quint32 e = quint32(m_entries.size());
    const quint32 index = addText(make());
    m_entries.push_back(index);
    m_bytes.append(key);
    m_offsets.push_back(quint32(m_bytes.size()));
    m_slots[i] = e + 1;
    m_last = e;
    // Grows past half full: the 129th entry in 256 slots doubles the table to 512, and every entry
    // is placed again by hashing its stored bytes.
    if (m_entries.size() * 2 > m_slots.size()) {
        std::vector<quint32> grown(m_slots.size() * 2, 0);
        mask = grown.size() - 1;
        for (quint32 x = 0; x < m_entries.size(); ++x) {
            const std::string_view b = loadedBytes(x);
            size_t j = qHashBits(b.data(), b.size()) & mask;
            while (grown[j] != 0)
                j = (j + 1) & mask;
            grown[j] = x + 1;
        }
        m_slots.swap(grown);
    }
    return index;
}

// make() runs only on a miss, so a repeated text costs one look-up and no conversion.
void RecordSetColumn::appendUtf8(const char *bytes, int size)
{
    // A text not read before is made once; the cells after share it.
    const std::string_view key(bytes ? bytes : "", size_t(size));
    m_index.push_back(loaded(key, false, [&] { return QString::fromUtf8(bytes, size); }));
    m_tag.push_back(Plain);
}

// The key is the raw UTF-16 units, two bytes per QChar: "A1" becomes a 4-byte key.
void RecordSetColumn::appendText(const QString &text)
{
    if (text.isEmpty()) {
        // Null and empty text stay apart.
        m_index.push_back(addText(text));
        m_tag.push_back(Plain);
        return;
    }
    const std::string_view key(reinterpret_cast<const char *>(text.constData()), size_t(text.size()) * sizeof(QChar));
    m_index.push_back(loaded(key, true, [&] { return text; }));
    m_tag.push_back(Plain);
}

// Swapping with empty containers gives their memory back, which clear() would keep; m_last becomes
// all ones so no repeat matches until an entry is added.
void RecordSetColumn::endLoad()
{
    std::vector<quint32>().swap(m_slots);
    std::vector<quint32>().swap(m_entries);
    std::vector<quint32>().swap(m_offsets);
    std::string().swap(m_bytes);
    m_loadUtf16 = false;
    m_last = ~quint32(0);
    m_loadCount = 0;
    m_unique = false;
}

void RecordSetColumn::squeeze()
{
    m_tag.shrink_to_fit();
    m_wide.shrink_to_fit();
    m_index.shrink_to_fit();
    m_any.shrink_to_fit();
    m_pool.shrink_to_fit();
    m_aside.shrink_to_fit();
}

// The cell's pool or aside entry may no longer be referred to.
void RecordSetColumn::dropped(int row)
{
    // Only a count: a text shared by other rows through the load's look-up is still referred to,
    // so this can exceed the true number of unused entries; compact() keeps whatever any row still
    // uses.
    const quint8 tag = m_tag[size_t(row)];
    if (tag == Aside || (tag == Plain && m_kind == FieldType::Text))
        ++m_unused;
}

// Row must exist. Outside a load every text written gets a new pool entry, with no sharing.
void RecordSetColumn::set(int row, const QVariant &v)
{
    const size_t r = size_t(row);
    if (m_kind == FieldType::Variant) {
        m_any[r] = v;
        return;
    }
    dropped(row);
    qint64 ms = 0;
    if (!v.isValid()) {
        m_tag[r] = Null;
    } else if (m_kind == FieldType::Integer && v.typeId() == QMetaType::LongLong) {
        m_wide[r] = quint64(v.toLongLong());
        m_tag[r] = Plain;
    } else if (m_kind == FieldType::Float && v.typeId() == QMetaType::Double) {
        m_wide[r] = std::bit_cast<quint64>(v.toDouble());
        m_tag[r] = Plain;
    } else if (m_kind == FieldType::Date && isCanonicalDate(v, &ms)) {
        m_wide[r] = quint64(ms);
        m_tag[r] = Plain;
    } else if (m_kind == FieldType::Text && v.typeId() == QMetaType::QString) {
        m_index[r] = addText(v.toString());
        m_tag[r] = Plain;
    } else {
        if (wide())
            m_wide[r] = addAside(v);
        else
            m_index[r] = addAside(v);
        m_tag[r] = Aside;
    }
    // Values written over one by one (a recalculation, typing) leave entries behind; they go
    // once they are as many as the rows.
    if (m_unused > 1024 && m_unused > m_tag.size())
        compact();
}

// endLoad() goes first because pool indexes move and the look-up's m_entries would point at old
// positions. Rows are walked in order and each entry still in use moves once, so shared cells stay
// shared: pool [a,b,c] used by rows as c,a becomes [c,a] with indexes 0,1.
void RecordSetColumn::compact()
{
    endLoad();
    constexpr quint32 kNone = ~quint32(0);
    std::vector<quint32> poolMap(m_pool.size(), kNone), asideMap(m_aside.size(), kNone);
    std::vector<QString> pool;
    std::vector<QVariant> aside;
    for (size_t r = 0; r < m_tag.size(); ++r) {
        if (m_tag[r] == Aside) {
            const size_t old = wide() ? size_t(m_wide[r]) : size_t(m_index[r]);
            if (asideMap[old] == kNone) {
                asideMap[old] = quint32(aside.size());
                aside.push_back(std::move(m_aside[old]));
            }
            if (wide())
                m_wide[r] = asideMap[old];
            else
                m_index[r] = asideMap[old];
        } else if (m_tag[r] == Plain && m_kind == FieldType::Text) {
            const quint32 old = m_index[r];
            if (poolMap[old] == kNone) {
                poolMap[old] = quint32(pool.size());
                pool.push_back(std::move(m_pool[old]));
            }
            m_index[r] = poolMap[old];
        }
    }
    m_pool.swap(pool);
    m_aside.swap(aside);
    m_unused = 0;
}

// Erasing shifts every later cell; the pool or aside entry is only counted here and goes at the
// next compact() that set() triggers.
void RecordSetColumn::remove(int row)
{
    const size_t r = size_t(row);
    dropped(row);
    m_tag.erase(m_tag.begin() + ptrdiff_t(r));
    if (m_kind == FieldType::Variant)
        m_any.erase(m_any.begin() + ptrdiff_t(r));
    else if (wide())
        m_wide.erase(m_wide.begin() + ptrdiff_t(r));
    else
        m_index.erase(m_index.begin() + ptrdiff_t(r));
}

// Removes from the end one row at a time, so each cell is counted in m_unused.
void RecordSetColumn::truncate(int rows)
{
    while (size() > rows)
        remove(size() - 1);
}

// A null sorts before any value and equals another null; dates compare by their UTC milliseconds
// as integers.
bool RecordSetColumn::compare(int a, int b, int *out) const
{
    const quint8 ta = m_tag[size_t(a)], tb = m_tag[size_t(b)];
    if (m_kind == FieldType::Variant || ta == Aside || tb == Aside)
        return false;
    if (ta == Null || tb == Null) {
        *out = ta == tb ? 0 : (ta == Null ? -1 : 1);
        return true;
    }
    auto order = [out](auto x, auto y) {
        *out = x < y ? -1 : (x > y ? 1 : 0);
        return true;
    };
    switch (m_kind) {
    case FieldType::Integer:
    case FieldType::Date:
        return order(qint64(m_wide[size_t(a)]), qint64(m_wide[size_t(b)]));
    case FieldType::Float:
        return order(std::bit_cast<double>(m_wide[size_t(a)]), std::bit_cast<double>(m_wide[size_t(b)]));
    case FieldType::Text:
        *out = QString::compare(m_pool[m_index[size_t(a)]], m_pool[m_index[size_t(b)]], Qt::CaseInsensitive);
        return true;
    case FieldType::Variant:
        break;
    }
    return false;
}

namespace {
// Empty arrays are skipped, so only the arrays the kind uses are reordered; order needs one entry
// per row: [2,0,1] makes the new row 0 the old row 2.
template<typename T>
void permuted(std::vector<T> &v, const std::vector<int> &order)
{
    if (v.empty())
        return;
    std::vector<T> out;
    out.reserve(v.size());
    for (const int from : order)
        out.push_back(std::move(v[size_t(from)]));
    v.swap(out);
}
} // namespace

// Pool and aside entries stay in place; each cell carries its index with it.
void RecordSetColumn::permute(const std::vector<int> &order)
{
    permuted(m_tag, order);
    permuted(m_wide, order);
    permuted(m_index, order);
    permuted(m_any, order);
}

#pragma once

#include "store/RowReader.h"

#include <QString>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The distinct codes of one column of a result, numbered as first met and found by their UTF-8
// bytes with A-Z folded (as CodeKey folds them, as the database compares codes), each kept as it
// was first met. For summing rows per code in memory where the database would sort them first.
class CodeIds {
public:
    // The number of the code in a text cell.
    quint32 of(const RowReader::Cell &cell)
    {
        const std::string_view raw(cell.text, size_t(cell.size));
        if (!codes.empty() && raw == m_lastRaw) // a code's rows often follow one another
            return m_lastId;
        m_key.assign(raw);
        for (char &c : m_key)
            if (c >= 'A' && c <= 'Z')
                c = char(c + ('a' - 'A'));
        const auto [it, added] = m_ids.try_emplace(m_key, quint32(codes.size()));
        if (added)
            codes.push_back(QString::fromUtf8(cell.text, cell.size));
        m_lastRaw.assign(raw);
        m_lastId = it->second;
        return m_lastId;
    }
    std::vector<QString> codes; // by number

private:
    std::unordered_map<std::string, quint32> m_ids;
    std::string m_key, m_lastRaw;
    quint32 m_lastId = 0;
};

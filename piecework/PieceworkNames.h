#pragma once

#include "store/TextHash.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <unordered_map>
#include <utility>

// The names behind the codes a piece-work record carries, read once for a whole list (the
// register, the summary) instead of once per row: spec names, process names and units by
// (spec, process), worker names with their current department, department names.
//
// Codes are matched whole, without regard to letter case, as the database compares them.
// A code that is not (or no longer) in the master data gives empty text.
class PieceworkNames {
public:
    // What to read: a list that shows only workers needs no catalogue, and the other way round.
    enum Part { Workers = 0x1, Catalogue = 0x2, All = Workers | Catalogue };
    static PieceworkNames load(const QSqlDatabase &db, int parts = All);

    // Reads the master data of one record's codes again, so that a record just saved shows
    // its names without reading every table anew.
    void refresh(const QSqlDatabase &db, const QString &wkcode, const QString &gzcode, const QString &gxcode);

    QString specName(const QString &gzcode) const;
    QString processName(const QString &gzcode, const QString &gxcode) const;
    QString unit(const QString &gzcode, const QString &gxcode) const;
    QString workerName(const QString &wkcode) const;
    QString workerDepart(const QString &wkcode) const; // the worker's department code now
    QString departName(const QString &bmcode) const;

private:
    struct Process {
        QString name;
        QString unit;
    };
    struct Worker {
        QString name;
        QString bmcode;
    };
    using ProcessKey = std::pair<QString, QString>;
    static QString key(const QString &code);
    static ProcessKey key(const QString &gzcode, const QString &gxcode);

    // A list asks for every row; the keys are the master data's codes.
    struct KeyHash : TextHash {
        using TextHash::operator();
        size_t operator()(const ProcessKey &k) const noexcept
        {
            return qHash(QStringView(k.first), 0) * 31 + qHash(QStringView(k.second), 0);
        }
    };
    template <typename K, typename V> using Map = std::unordered_map<K, V, KeyHash>;
    template <typename K, typename V> static V valueOf(const Map<K, V> &map, const K &k)
    {
        const auto it = map.find(k);
        return it == map.end() ? V() : it->second;
    }

    Map<QString, QString> m_specs;
    Map<ProcessKey, Process> m_processes;
    Map<QString, Worker> m_workers;
    Map<QString, QString> m_departs;
};

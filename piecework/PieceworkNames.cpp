/*
 * Loads code-to-name maps for specs, processes, workers and departments from the master tables in
 * one pass, so a list can show names without a query per row. load() fills the chosen parts,
 * refresh() rereads the entries for one record's codes, and the const lookups only read the maps.
 * Every map key passes through key(), so loading, refreshing and looking up all use the same form
 * of a code. An empty code, or one not found, yields empty text.
 */
#include "piecework/PieceworkNames.h"

#include "store/CodeKey.h"
#include "store/RowReader.h"

// Every shown row looks its names up: CodeKey gives a code of digits back without a copy.
QString PieceworkNames::key(const QString &code)
{
    return CodeKey(code);
}

// A process row is identified by its spec and process codes together, so the key keeps both.
PieceworkNames::ProcessKey PieceworkNames::key(const QString &gzcode, const QString &gxcode)
{
    return {key(gzcode), key(gxcode)};
}

// parts is a bitmask of Part values; a bit not set leaves its maps empty, so lookups in them give
// empty text. insert_or_assign lets a later row with the same key replace an earlier one.
PieceworkNames PieceworkNames::load(const QSqlDatabase &db, int parts)
{
    PieceworkNames n;
    if (parts & Catalogue) {
        {
            RowReader r(db, QStringLiteral("select gzcode, gzname from jjgz"));
            while (r.next())
                n.m_specs.insert_or_assign(key(r.value(0).toString()), r.value(1).toString());
        }
        RowReader r(db, QStringLiteral("select gzcode, gxcode, gxname, unit from jjgx"));
        while (r.next())
            n.m_processes.insert_or_assign(key(r.value(0).toString(), r.value(1).toString()),
                                             Process{r.value(2).toString(), r.value(3).toString()});
    }
    if (parts & Workers) {
        {
            RowReader r(db, QStringLiteral("select wkcode, wkname, bmcode from worker"));
            while (r.next())
                n.m_workers.insert_or_assign(key(r.value(0).toString()),
                                             Worker{r.value(1).toString(), r.value(2).toString()});
        }
        RowReader r(db, QStringLiteral("select bmcode, bmname from depart"));
        while (r.next())
            n.m_departs.insert_or_assign(key(r.value(0).toString()), r.value(1).toString());
    }
    return n;
}

// Each entry is erased before it is read again, so a code whose master row is gone ends up absent
// rather than keeping an old name.
void PieceworkNames::refresh(const QSqlDatabase &db, const QString &wkcode, const QString &gzcode,
                             const QString &gxcode)
{
    {
        m_specs.erase(key(gzcode));
        RowReader r(db, QStringLiteral("select gzname from jjgz where gzcode=:gz"), {{QStringLiteral(":gz"), gzcode}});
        if (r.next())
            m_specs.insert_or_assign(key(gzcode), r.value(0).toString());
    }
    {
        m_processes.erase(key(gzcode, gxcode));
        RowReader r(db, QStringLiteral("select gxname, unit from jjgx where gzcode=:gz and gxcode=:gx"),
                    {{QStringLiteral(":gz"), gzcode}, {QStringLiteral(":gx"), gxcode}});
        if (r.next())
            m_processes.insert_or_assign(key(gzcode, gxcode), Process{r.value(0).toString(), r.value(1).toString()});
    }
    // The department to refresh is the one the worker row names now; no worker row, or an empty
    // bmcode, skips the department step.
    QString bmcode;
    {
        m_workers.erase(key(wkcode));
        RowReader r(db, QStringLiteral("select wkname, bmcode from worker where wkcode=:wk"),
                    {{QStringLiteral(":wk"), wkcode}});
        if (r.next()) {
            bmcode = r.value(1).toString();
            m_workers.insert_or_assign(key(wkcode), Worker{r.value(0).toString(), bmcode});
        }
    }
    if (!bmcode.isEmpty()) {
        m_departs.erase(key(bmcode));
        RowReader r(db, QStringLiteral("select bmname from depart where bmcode=:bm"), {{QStringLiteral(":bm"), bmcode}});
        if (r.next())
            m_departs.insert_or_assign(key(bmcode), r.value(0).toString());
    }
}

QString PieceworkNames::specName(const QString &gzcode) const
{
    // An empty code returns empty text without touching the map; valueOf gives a
    // default-constructed value for a missing key.
    return gzcode.isEmpty() ? QString() : valueOf(m_specs, key(gzcode));
}

QString PieceworkNames::processName(const QString &gzcode, const QString &gxcode) const
{
    // Only an empty process code short-cuts; an empty spec with a process code still looks up the
    // pair.
    return gxcode.isEmpty() ? QString() : valueOf(m_processes, key(gzcode, gxcode)).name;
}

QString PieceworkNames::unit(const QString &gzcode, const QString &gxcode) const
{
    return gxcode.isEmpty() ? QString() : valueOf(m_processes, key(gzcode, gxcode)).unit;
}

QString PieceworkNames::workerName(const QString &wkcode) const
{
    return wkcode.isEmpty() ? QString() : valueOf(m_workers, key(wkcode)).name;
}

QString PieceworkNames::workerDepart(const QString &wkcode) const
{
    return wkcode.isEmpty() ? QString() : valueOf(m_workers, key(wkcode)).bmcode;
}

QString PieceworkNames::departName(const QString &bmcode) const
{
    return bmcode.isEmpty() ? QString() : valueOf(m_departs, key(bmcode));
}

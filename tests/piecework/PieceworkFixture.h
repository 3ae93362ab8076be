#pragma once

#include "tests/support/TestDb.h"

#include <QString>

// Master data of the piece-work tests: two departments, three workers, two specs whose
// catalogues share the process codes 01 and 02.
inline void SeedMasterData(TestDb &t)
{
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "裁剪车间"}});
    t.insert("depart", {{"bmcode", "02"}, {"bmname", "缝纫车间"}});
    t.insert("worker", {{"wkcode", "0001"}, {"wkname", "张三"}, {"bmcode", "01"}});
    t.insert("worker", {{"wkcode", "0002"}, {"wkname", "李四"}, {"bmcode", "02"}});
    t.insert("worker", {{"wkcode", "0003"}, {"wkname", "王五"}, {"bmcode", "01"}});
    t.insert("jjgz", {{"gzcode", "01"}, {"gzname", "衬衫"}});
    t.insert("jjgz", {{"gzcode", "02"}, {"gzname", "长裤"}});
    const struct {
        const char *gz, *gx, *name, *unit;
        double price;
    } processes[] = {{"01", "01", "裁剪", "件", 1.5}, {"01", "02", "缝制", "件", 2},   {"01", "03", "熨烫", "件", 0.5},
                     {"02", "01", "裁剪", "条", 1.2}, {"02", "02", "缝制", "条", 2.5}};
    for (const auto &p : processes)
        t.insert("jjgx", {{"gzcode", p.gz}, {"gxcode", p.gx}, {"gxname", p.name}, {"unit", p.unit}, {"price", p.price}});
}

// One piece-work record as the entry dialog stores it (the day at 00:00:00 unless a time is given).
inline void AddRecord(TestDb &t, int pid, const QString &day, const char *gz, const char *gx, const char *wk,
                      double price, double sl, double je, const char *opername = "admin")
{
    t.insert("jjdata", {{"pid", pid},
                        {"dt", day.size() == 10 ? day + " 00:00:00" : day},
                        {"gzcode", gz},
                        {"gxcode", gx},
                        {"wkcode", wk},
                        {"price", price},
                        {"sl", sl},
                        {"je", je},
                        {"opername", opername}});
}

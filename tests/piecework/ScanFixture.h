#pragma once

#include "tests/piecework/PieceworkFixture.h"

#include <QString>

// Production orders and bundles as the scanning tests need them, written straight into the
// tables: order A001 for spec 01 (processes 01 裁剪 1.5, 02 缝制 2, 03 熨烫 0.5) with bundles
// 1 (id 101, 20 pieces, 红/L), 2 (id 102, 20 pieces, 蓝/M) and 3 (id 103, 7 pieces).
inline void AddBundle(TestDb &t, qint64 id, const QString &orderno, int bundleno, double sl,
                      const QString &color = QString(), const QString &size = QString())
{
    t.insert("jjbundle", {{"id", id}, {"orderno", orderno}, {"bundleno", bundleno}, {"sl", sl},
                          {"color", color.isEmpty() ? QVariant() : QVariant(color)},
                          {"size", size.isEmpty() ? QVariant() : QVariant(size)}});
}

inline void SeedOrder(TestDb &t)
{
    SeedMasterData(t);
    t.insert("jjorder", {{"orderno", "A001"}, {"gzcode", "01"}, {"dt", "2015-01-02 00:00:00"}, {"opername", "admin"}});
    AddBundle(t, 101, "A001", 1, 20, "红", "L");
    AddBundle(t, 102, "A001", 2, 20, "蓝", "M");
    AddBundle(t, 103, "A001", 3, 7);
}

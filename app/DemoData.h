#pragma once

#include "store/DBFun.h"

#include <QSqlDatabase>

// The demo factory the manual's examples use: 示范服装厂, with departments, three product specs
// and their processes, thirteen workers (one joined in the middle of the earlier month), wage
// items and formulas (social insurance and housing fund by the wage parameters, the income tax),
// the minimum wage raised in the later month, two months of piece-work, the earlier month
// calculated and carried into the later one. It lets a newcomer try every window at once.
namespace DemoData {

struct Summary {
    int workers = 0;
    int records = 0;
    WageMonth calculated; // the earlier month, calculated and saved
    WageMonth entered;    // the later month: piece-work entered, last month's values carried in
};

// The later of the two months a demo made in the given month has.
WageMonth defaultMonth(const QDate &today);

// Fills a new, delivered database (as init-db makes it). Everything goes through the same
// services the windows use. Throws AppError when something is refused.
Summary fill(const QSqlDatabase &db, const WageMonth &later);

} // namespace DemoData

#pragma once

// A wage month: the year and the month (1-12) the wage sheet, its snapshot and its version
// are kept under (gzdata.xyear, gzdata.xmonth).
struct WageMonth {
    int year = 0;
    int month = 0;
    bool operator==(const WageMonth &) const = default;
};

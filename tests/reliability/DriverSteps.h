#pragma once

// What the test driver's loops do step by step, shared by the driver and by the checks that
// decide whether a killed loop left a state it could have left.

#include <QDate>
#include <QString>

namespace DriverSteps {

// The wage item loop repeats five steps, each one write of the core:
//   1 add item A (numeric)          2 add a formula for A
//   3 add item B (text, width 10)   4 remove A (its column and formula go)
//   5 remove B
inline const QString ItemA = QStringLiteral("临时项目甲");
inline const QString ItemB = QStringLiteral("临时项目乙");
constexpr int ItemCycle = 5;

struct ItemState {
    bool hasA;
    bool formulaA;
    bool hasB;
    bool operator==(const ItemState &) const = default;
};
// The state after `done` steps.
inline ItemState itemStateAfter(int done)
{
    switch (done % ItemCycle) {
    case 1:
        return {true, false, false};
    case 2:
        return {true, true, false};
    case 3:
        return {true, true, true};
    case 4:
        return {false, false, true};
    default:
        return {false, false, false};
    }
}

// The piece-work loop saves record n (1, 2, ...) for worker ((n - 1) % workers) + 1.
struct Piece {
    QDate dt;
    QString gxcode;
    double price;
    double sl;
};
inline Piece pieceNumber(int n)
{
    const int k = n % 3 + 1;
    return {QDate(2015, 2, n % 28 + 1), QStringLiteral("0%1").arg(k), 0.5 * k + 0.25, double(n % 97 + 1)};
}

} // namespace DriverSteps

#pragma once

#include <QRegularExpression>

// What the template reader (BandReportTemplate.cpp) and the layout and rendering
// (BandReport.cpp) share.
namespace BandReportText {

// A [name] field in an object's text; the name is the first capture.
const QRegularExpression &nameField();

// Lengths (millimetres, device pixels) closer than this count as equal.
constexpr double kEpsilon = 1e-6;

} // namespace BandReportText

#pragma once

#include <QString>
#include <QStringList>

// Comma-separated output of the command-line tool: a field holding a comma, a quote or a line
// break is put in quotes, with quotes inside doubled (RFC 4180); other fields stand as they are.
QString CsvField(const QString &text);
QString CsvLine(const QStringList &fields);

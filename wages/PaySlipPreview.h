#pragma once

#include <QSqlDatabase>

class QWidget;
struct PaySlipTable;

// Pay slips of the table in the print preview, laid out by the template chosen last (the
// standard one, rep/gzbar.frf, to begin with). The preview's tool bar chooses another template
// by name ("格式", remembered for the next time and for jjgz-cli) and, given the database,
// offers "分发文件": one password-protected PDF per worker in a folder the clerk chooses
// (PaySlipFiles). A missing or damaged template, or one that would cut a text on these slips,
// is reported (the file and the fault) and nothing is shown.
void PreviewPaySlips(QWidget *parent, const PaySlipTable &table, const QSqlDatabase &db = QSqlDatabase());

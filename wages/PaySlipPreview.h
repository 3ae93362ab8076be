#pragma once

class QWidget;
struct PaySlipTable;

// Pay slips of the table in the print preview, laid out by rep/gzbar.frf beside the program.
// A missing or damaged template is reported (the file and the fault) and nothing is shown.
void PreviewPaySlips(QWidget *parent, const PaySlipTable &table);

#pragma once

#include <QString>

class DataGrid;
class QTableView;

// Fitting columns to what they show, so that nothing is cut: an amount shown as "16180…" or a
// name shown as "张三…" is no use.
//
// A DataGrid fits its columns itself, whenever its rows are read anew (FitColumns) and as cells
// change, rows are added and totals move (FitCells): every column at least as wide as its widest
// value and its footer (a total is the widest of all), and as the widest word of its title, whose
// header wraps between words and never inside one ("个人所得税" stays whole). Columns are only
// ever widened; a text column no further than WidestText (longer texts, such as the details of the
// operation log, are read in a view of their own). Hidden columns are fitted too, for when they
// are shown.
void FitColumns(DataGrid *grid);
// The cells of rows first..last in columns left..right.
void FitCells(DataGrid *grid, int first, int last, int left, int right);
// Every footer (the grid does it once the totals of a change are in, not for every row added).
void FitFooters(DataGrid *grid);
// A grid of more rows than this is fitted to a sample of them (those on screen, both ends and
// an even spread between) and to each row as it comes into view (FitShownRows, as the grid
// scrolls or grows): measuring every cell of 100,000 rows would take seconds.
constexpr int MeasureEveryRow = 1000;
void FitShownRows(DataGrid *grid);
// The rows on screen; false when there are none.
bool ShownRows(const DataGrid *grid, int *top, int *bottom);
constexpr int WidestText = 400;

// A title with its words kept together when it wraps: a break only at spaces and punctuation,
// or inside a run of more than six Chinese characters (halved: "专项附加/扣除累计"). The
// characters of a word are joined by U+2060 (word joiner), which shows as nothing.
QString WordsKeptTogether(const QString &title);

// Fits every column of a plain table to its contents and lets the last one take the width left,
// also when the table is already on screen (Qt stretches the last column again only on the next
// resize of the table, so a refreshed list would leave a blank strip at its right).
void FitColumnsToContents(QTableView *table);

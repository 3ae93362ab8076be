#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QWidget;

// The print preview of bundle tickets and worker cards (TicketSheets' pages), from which the user
// prints or saves a PDF file; the preview's keys as everywhere. What the 生产单 window's "打印菲票"
// and "打印员工卡" call, and 扫码录入's "员工卡". A refusal (no such order, a bundle it lacks, no
// process in the product's process catalogue) is shown as such and nothing is previewed.
void PreviewBundleTickets(QWidget *parent, const QSqlDatabase &db, const QString &orderno, const QList<int> &bundlenos);
// Every worker who has not left when wkcodes is empty.
void PreviewWorkerCards(QWidget *parent, const QSqlDatabase &db, const QStringList &wkcodes);
// The team cards (班组卡) of the teams named; of every team with members when tmcodes is empty.
void PreviewTeamCards(QWidget *parent, const QSqlDatabase &db, const QStringList &tmcodes);

#pragma once

#include "store/SystemParams.h"
#include "store/WageMonth.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

class BandReport;
struct PaySlipTable;

// A month's pay slips as one PDF file per worker, for sending to each worker rather than
// printing and cutting paper:
//
//   DIR/2015-03/0001_张三.pdf       each worker's own slip, through the chosen template
//   DIR/2015-03_发送清单.xlsx       who gets which file, at which phone
//
// Each file opens only with the worker's password (PaySlipPassword: the last six characters
// of the identity number, the worker code, or none), encrypted with AES-256. A worker the rule
// gives no password (no identity number, or one shorter than six characters) gets no file, and
// is listed with the reason. The passwords are never written anywhere: not in a file, the list,
// the operation log or a message. The slip is made in memory and only the encrypted form
// reaches the disk; every file is the owner's alone (0600), and so is the month's folder (0700)
// when it is made here.
//
// A worker's file of an earlier run is replaced; the file of a worker who gets none this time is
// removed, so that the folder never holds a slip the list does not name.
namespace PaySlipFiles {

// "2015-03": the month's folder, and the start of the list file's name.
QString monthFolderName(const WageMonth &month);
// "0001_张三.pdf": characters a file name cannot hold become "_".
QString fileName(const QString &wkcode, const QString &wkname);

// The password the rule gives the worker; empty, with the reason, when it gives none
// ("没有身份证号", "身份证号不足6位"). With the rule None the password is empty and so is the
// reason: the file is written unprotected.
QString password(PaySlipPassword rule, const QString &wkcode, const QString &sfid, QString *reason);

struct Outcome {
    QString folder;    // DIR/2015-03
    QString listFile;  // DIR/2015-03_发送清单.xlsx
    int written = 0;   // files
    QStringList skipped; // "[0003]王五：没有身份证号", one per worker without a file
};

using Progress = std::function<void(int done, int total)>;

// Writes the month's files and the list. The table is the month's sheet (PaySlipTable::fromSheet,
// which holds the worker code and name whatever the grid shows). Throws AppError, with nothing
// written: the template would cut a text on some slip (PaySlips::cutMessage), the month has no
// worker, the folder cannot be made. A failure part-way leaves the files written so far and no
// list. Recorded in the operation log (the month, the counts and the rule, never a password).
Outcome write(const QSqlDatabase &db, const BandReport &report, const PaySlipTable &table, const QString &dir,
              PaySlipPassword rule, const Progress &progress = {});

// "已生成5份工资条文件：…/2015-03\n发送清单：…\n密码：身份证号后六位" and, when some got none,
// the list of them: what the window shows and jjgz-cli prints.
QString summary(const Outcome &outcome, PaySlipPassword rule);

} // namespace PaySlipFiles

/*
 * Declares the entry point of each jjgz-cli command; each builds a CliCommand, parses its
 * arguments, opens the database of the application folder when it needs one and returns the exit
 * code described below.
 */
#pragma once

#include <QStringList>

// Commands of jjgz-cli. Each gets the arguments after its own name and returns the exit code:
// 0 done, 1 failed (the reason on standard error), 2 wrong arguments.
int RunInitDb(const QStringList &args);
int RunDemo(const QStringList &args);
// With no operator named, resets the password only over a connection that owns the database;
// otherwise it signs in and needs 修改密码 for one's own password or 操作员管理 for another's.
int RunPasswd(const QStringList &args);
// Signs in under the Backup grant on the source and refuses a target that already holds any of the
// schema's tables.
int RunMigrate(const QStringList &args);
int RunEval(const QStringList &args);
int RunFormulas(const QStringList &args);
int RunTaxTable(const QStringList &args);
int RunCalc(const QStringList &args);
int RunSheet(const QStringList &args);
int RunRegenerate(const QStringList &args);
int RunBackup(const QStringList &args);
int RunRestore(const QStringList &args);
int RunInit(const QStringList &args);
int RunSummary(const QStringList &args);
int RunImport(const QStringList &args);
int RunStatement(const QStringList &args);
int RunPaySlips(const QStringList &args);
int RunPaySheet(const QStringList &args);
int RunWageSummary(const QStringList &args);
int RunCarry(const QStringList &args);
int RunMonths(const QStringList &args);
int RunClose(const QStringList &args);
int RunReopen(const QStringList &args);
int RunBankFile(const QStringList &args);
int RunWorkers(const QStringList &args);
int RunAudit(const QStringList &args);
int RunParams(const QStringList &args);
int RunTeams(const QStringList &args);
int RunMinimumWage(const QStringList &args);
int RunPrices(const QStringList &args);
int RunReprice(const QStringList &args);
int RunOrder(const QStringList &args);
int RunScan(const QStringList &args);
int RunTickets(const QStringList &args);
int RunCards(const QStringList &args);
int RunTaxFile(const QStringList &args);
int RunTaxPersons(const QStringList &args);
int RunTaxYear(const QStringList &args);
int RunChart(const QStringList &args);
// Opens without sign-in and refuses unless the database is on a PostgreSQL server and the
// connection is its owner's.
int RunServerRoles(const QStringList &args);

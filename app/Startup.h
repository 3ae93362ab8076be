#pragma once

class TdmMain;

// Start-up after the application object exists: connect, sign in, then the main window and
// the message loop. Returns the process exit code: 1 when the database cannot be opened,
// 0 when sign-in is cancelled or the main window was closed.
int RunApplication();

// "jjgz --check": opens the database exactly as start-up does and ends before sign-in. Returns 0
// when it opens; otherwise prints "连接数据库库失败(" + reason + ")" to standard error and returns 1.
// No window or message box is shown, so an unattended run (an installation check) cannot wait.
int CheckDatabase();

// The part before the message loop, for tests: without a database file the window asks for
// the administrator's password and makes one; then connects and signs in on dm. Returns false
// when start-up ends here (creation or sign-in cancelled, or the connection message shown).
bool ConnectAndSignIn(TdmMain &dm, int *exitCode);

#!/usr/bin/env python3
"""Several programs over one application folder, as a small factory runs them: the window
(offscreen) and jjgz-cli processes started by hand or by a script, side by side.

Shows:
  - files made 0700 (the data folder) and 0600 (the database, backups, kept databases), whatever
    the umask;
  - restore and data initialisation from the command line refused while the window runs, the
    database byte for byte unchanged;
  - archives that are not ours refused (a trigger, wrong or missing columns, a column of another
    hand, a costly CHECK constraint, no administrator, a gigabyte after the database), each with
    the database byte for byte unchanged and quickly;
  - a backup of ours restored once the window has ended.

Needs JJGZ_CLI and JJGZ_GUI (set by the test runner) and the system's python3.
"""

import fcntl
import os
import shutil
import sqlite3
import stat
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

CLI = os.environ["JJGZ_CLI"]
GUI = os.environ["JJGZ_GUI"]
UNCHANGED = "，当前数据未做任何改动。"
OPEN_ELSEWHERE = "数据库正在另一个程序中打开，请先关闭该程序"

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def cli(*args, timeout=300):
    return subprocess.run([CLI, *args], capture_output=True, text=True, timeout=timeout)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def lock_held(path):
    """Whether a program holds its lock on the lock file beside the database."""
    try:
        fd = os.open(path, os.O_RDONLY)
    except FileNotFoundError:
        return False
    try:
        query = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 1, 0)
        answer = fcntl.fcntl(fd, fcntl.F_OFD_GETLK, query)
        return struct.unpack("hhqqi4x", answer)[0] != fcntl.F_UNLCK
    finally:
        os.close(fd)


def zip_database(archive, database, padding=0):
    """An archive as the backup makes it: one entry zt000.mdb, deflated; padding zero bytes after
    the database, written in pieces so that a gigabyte never sits in memory."""
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        with z.open("zt000.mdb", "w", force_zip64=padding > 0) as entry:
            entry.write(read(database))
            piece = bytes(1 << 20)
            for _ in range(padding // len(piece)):
                entry.write(piece)


def foreign(work, source, name, statements):
    """A copy of our database changed by the statements, as another hand would change it."""
    path = os.path.join(work, name + ".mdb")
    shutil.copyfile(source, path)
    db = sqlite3.connect(path)
    db.executescript(statements)
    db.commit()
    db.close()
    return path


def main():
    work = tempfile.mkdtemp(prefix="jjgz-onefolder-")
    window = None
    try:
        app = os.path.join(work, "app")
        bak = os.path.join(work, "bak")
        os.makedirs(bak)
        data = os.path.join(app, "data")
        database = os.path.join(data, "zt000.mdb")
        lock = os.path.join(data, "zt000.lock")

        # --- Files for their owner alone, whatever the umask ----------------------------------
        old_umask = os.umask(0)
        r = cli("init-db", "--dir", app)
        check(r.returncode == 0, "init-db: " + r.stderr.strip())
        check(mode(data) == 0o700, "data folder 0700 (%o)" % mode(data))
        check(mode(database) == 0o600, "database 0600 (%o)" % mode(database))
        r = cli("backup", "--to", bak, "--dir", app)
        ours = r.stdout.strip()
        check(r.returncode == 0 and os.path.isfile(ours), "backup: " + r.stderr.strip())
        check(mode(ours) == 0o600, "backup 0600 (%o)" % mode(ours))
        os.umask(old_umask)

        # --- The window runs over the folder --------------------------------------------------
        # jjgz finds its database beside itself: the program is linked into the folder. It opens
        # the database and waits at its sign-in dialog.
        exe = os.path.join(app, "jjgz")
        try:
            os.link(GUI, exe)
        except OSError:
            shutil.copy2(GUI, exe)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        window = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 120
        while not lock_held(lock) and window.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        check(window.poll() is None and lock_held(lock), "the window runs and holds the database")

        # Two jjgz-cli processes at once, while the window runs: neither replaces nor clears.
        before = read(database)
        listing = sorted(os.listdir(data))
        procs = [subprocess.Popen([CLI, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                 for args in (["restore", ours, "--dir", app], ["init", "piecework", "wages", "--dir", app])]
        for p, what in zip(procs, ("restore", "init")):
            out, err = p.communicate(timeout=300)
            check(p.returncode == 1 and err == "ERROR: " + OPEN_ELSEWHERE + UNCHANGED + "\n",
                  "%s refused while the window runs: %s" % (what, err.strip()))
        check(read(database) == before and sorted(os.listdir(data)) == listing,
              "the database byte for byte unchanged, nothing added beside it")

        window.terminate()
        window.wait(timeout=60)
        window = None

        # --- Archives that are not ours --------------------------------------------------------
        pristine = os.path.join(work, "pristine.mdb")
        shutil.copyfile(database, pristine)
        cases = [
            ("trigger deleting piece-work",
             "create trigger tr_calc after insert on gzdata begin delete from jjdata; end;",
             "多出触发器 tr_calc"),
            # (sl cannot be dropped: the triggers that keep the piece-work totals read it)
            ("jjdata without price", "alter table jjdata drop column price;", "数据表 jjdata 缺少列 price"),
            ("a column of another type",
             "drop table jjgxdef; create table jjgxdef (gxcode integer not null, gxname text, unit text);"
             "create unique index ux_jjgxdef_gxcode on jjgxdef(gxcode);",
             "数据表 jjgxdef 的列 gxcode 的类型为 integer"),
            ("a foreign column in gzdata", "alter table gzdata add bonus float default 0;",
             "数据表 gzdata 的列 bonus 不是工资项目列"),
            ("a CHECK constraint costing a second a row",
             "create table p2 as select * from params; drop table params;"
             "create table params (pid integer not null check (length(hex(zeroblob(100000000))) > 0),"
             " pvalue varchar(255) collate nocase);"
             "create unique index ux_params_pid on params(pid); drop table p2;",
             "数据表 params 的定义"),
            ("no operator at all", "delete from operator;", "数据库中没有管理员 admin"),
        ]
        before = read(database)
        listing = sorted(os.listdir(data))
        for name, statements, words in cases:
            archive = os.path.join(bak, name.replace(" ", "_") + ".bak")
            zip_database(archive, foreign(work, pristine, "case", statements))
            started = time.monotonic()
            r = cli("restore", archive, "--dir", app)
            took = time.monotonic() - started
            check(r.returncode == 1 and words in r.stderr and r.stderr.rstrip().endswith(UNCHANGED),
                  "%s refused (%.1f s): %s" % (name, took, r.stderr.strip()))
            check(read(database) == before and sorted(os.listdir(data)) == listing,
                  "%s: the database byte for byte unchanged" % name)

        # A valid database with a gigabyte of zeros after it: refused before the zeros are written.
        archive = os.path.join(bak, "padded.bak")
        zip_database(archive, pristine, padding=1 << 30)
        started = time.monotonic()
        r = cli("restore", archive, "--dir", app)
        took = time.monotonic() - started
        check(r.returncode == 1 and "文件比其中的数据库长 1073741824 字节" in r.stderr,
              "a gigabyte after the database refused (%.1f s): %s" % (took, r.stderr.strip()))
        check(took < 30, "refused without unpacking the gigabyte")
        check(read(database) == before and sorted(os.listdir(data)) == listing,
              "padded archive: the database byte for byte unchanged")

        # --- Alone again, our own backup goes back; the database replaced is kept, privately --
        r = cli("restore", ours, "--dir", app)
        check(r.returncode == 0, "our backup restored once the window has ended: " + r.stderr.strip())
        kept = [n for n in os.listdir(data) if n.startswith("zt000.before-restore-")]
        check(len(kept) == 1 and mode(os.path.join(data, kept[0])) == 0o600, "the replaced database kept, 0600")
        check(mode(database) == 0o600 and mode(data) == 0o700, "database 0600 and folder 0700 after the restore")
    finally:
        if window is not None:
            window.kill()
            window.wait()
        shutil.rmtree(work, ignore_errors=True)

    if failures:
        print("%d failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

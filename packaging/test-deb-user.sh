#!/usr/bin/env bash
# Runs as the user "clerk" inside the clean root of test-deb.sh: starts the menu entry's command
# under Xvfb and goes through the first start with the keyboard.
set -euo pipefail
shots="$HOME/shots"
mkdir -p "$shots"
# A desktop session has a UTF-8 locale; the window titles searched for are Chinese.
export LANG=C.UTF-8
# The X server chooses a free display itself and says which (the machine running the test may
# have servers of its own, and the socket names are shared with the chroot).
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$HOME/.xvfb-display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 30); do [ -s "$HOME/.xvfb-display" ] && break; sleep 1; done
[ -s "$HOME/.xvfb-display" ] || { echo "Xvfb 没有启动" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$HOME/.xvfb-display")"

# The whole screen, or one window ($2).
shot() {
  if [ -n "${2:-}" ]; then xwd -silent -id "$2"; else xwd -silent -root; fi | xwdtopnm 2>/dev/null | pnmtopng >"$shots/$1.png"
}
# The newest window whose title is $1, waiting up to 60 seconds.
wait_for() {
  for _ in $(seq 60); do
    id="$(xdotool search --name "$1" 2>/dev/null | tail -n 1)" && [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 1
  done
  echo "窗口“$1”没有出现" >&2
  shot "missing"
  return 1
}
key() { xdotool key --delay 120 "$@"; sleep 0.5; }

entry="$(sed -n 's/^Exec=//p' /usr/share/applications/jjgz.desktop)"
echo "菜单项的命令：$entry"
$entry >"$HOME/jjgz.log" 2>&1 &

w="$(wait_for '创建数据库')"
xdotool windowfocus --sync "$w" 2>/dev/null || true
sleep 1
shot 1-first-start
xdotool type --delay 80 'Kuaiji2025'
key Tab
xdotool type --delay 80 'Kuaiji2025'
key Tab
key space

w="$(wait_for '系统登陆')"
xdotool windowfocus --sync "$w" 2>/dev/null || true
sleep 1
# The sign-in dialog opens with the focus in the password field.
xdotool type --delay 80 'Kuaiji2025'
shot 2-sign-in
key Tab Tab
key space

w="$(wait_for 'Travik')"
xdotool windowfocus --sync "$w" 2>/dev/null || true
sleep 2
db="$HOME/.local/share/jjgz/data/zt000.mdb"
if [ -s "$db" ]; then echo "数据库已创建：$db"; else echo "没有创建数据库 $db" >&2; exit 1; fi
shot 3-main
key F1
w="$(wait_for '工资管理系统说明书')"
# Without a window manager a new window is drawn once it has been shown and laid out.
sleep 5
shot 4-manual-on-f1 "$w"
echo "F1：说明书已打开"
jjgz-cli --version
test -f /usr/share/man/man1/jjgz-cli.1.gz && echo "man page: $(zcat /usr/share/man/man1/jjgz-cli.1.gz | sed -n '4p')"
test -f /usr/share/bash-completion/completions/jjgz-cli && echo "bash completion installed"
ls /usr/share/metainfo/*jjgz*.metainfo.xml
grep -q '^StartupNotify=true' /usr/share/applications/jjgz.desktop && echo "StartupNotify"
# --check promises no window: it runs without a display too.
env -u DISPLAY jjgz --check && echo "jjgz --check without a display: 0"

#!/usr/bin/env bash
# Tries the package as a factory's PC gets it: a clean Debian 12 root (debootstrap, made once
# and kept in build-deb/test-root/base, a build folder the source checks leave alone), the package installed with dpkg -i and its declared
# dependencies pulled by apt-get -f install, then a user starts the menu entry's command under
# Xvfb: the first start asks for the administrator's password, creates the database in the
# user's ~/.local/share/jjgz, signs in, and F1 shows the manual. Screenshots and logs go to
# build-deb/package-test/ (look at them). Needs root and Debian's package mirror; takes some minutes
# the first time. Not part of the default test run. The run's root is removed at the end; the
# X server takes a display no other program uses.
#
#   packaging/test-deb.sh [build-deb/jjgz_VERSION_amd64.deb]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="$(cd "$here/.." && pwd)"
deb="${1:-$(ls "$src"/build-deb/jjgz_*_amd64.deb | head -n 1)}"
base="$src/build-deb/test-root/base"
run="$src/build-deb/test-root/run"
out="$src/build-deb/package-test"
mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"

[ "$(id -u)" -eq 0 ] || { echo "test-deb.sh needs root (debootstrap, chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "apt-get install debootstrap" >&2; exit 2; }

if [ ! -x "$base/usr/bin/apt-get" ]; then
  rm -rf "$base"
  debootstrap --variant=minbase bookworm "$base" "$mirror"
fi

mounted=()
# The run's root goes at the end, whatever happened: first what is mounted in it, then the root
# itself, and only when nothing is mounted there any more (rm never crosses into the machine's
# own /dev or /proc). The base root stays for the next run.
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  if [ -d "$run" ] && ! grep -q " $run/" /proc/mounts; then
    rm -rf --one-file-system "$run"
  else
    [ -d "$run" ] && echo "仍有文件系统挂载在 $run 中，未删除它" >&2
  fi
}
trap cleanup EXIT
rm -rf "$run"
cp -a "$base" "$run"
for m in proc dev dev/pts; do
  case $m in
    proc) mount -t proc proc "$run/proc" ;;
    dev/pts) mount -t devpts devpts "$run/dev/pts" ;;
    *) mount --bind "/$m" "$run/$m" ;;
  esac
  mounted+=("$run/$m")
done
cp /etc/resolv.conf "$run/etc/resolv.conf"

mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log
cp "$deb" "$run/tmp/jjgz.deb"
cp "$here/test-deb-user.sh" "$run/tmp/user.sh"

in_root() { chroot "$run" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
in_root apt-get update -qq
# As a PC installs it: apt brings the declared dependencies and what the package recommends
# (Qt's PostgreSQL driver), as apt does by default.
in_root apt-get install -y -qq /tmp/jjgz.deb >"$out/apt.log" 2>&1
in_root dpkg -s jjgz | grep -q '^Status: install ok installed'
in_root dpkg -s libqt6sql6-psql | grep -q '^Status: install ok installed'
echo "软件包已安装（连同推荐的 libqt6sql6-psql）"
# The test's own tools: an X server, a keyboard for it, a camera.
in_root apt-get install -y -qq --no-install-recommends xvfb xauth xdotool x11-apps netpbm >>"$out/apt.log" 2>&1

in_root useradd -m -s /bin/bash clerk
in_root su - clerk -c "bash /tmp/user.sh" | tee "$out/user.log"
cp "$run"/home/clerk/shots/*.png "$out/"
echo "截图：$out"

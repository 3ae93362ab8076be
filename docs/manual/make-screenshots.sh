#!/usr/bin/env bash
# Makes the manual's screenshots from the real program: builds the demo database (jjgz-cli demo,
# months 2025-01 and 2025-02), opens every window on it with tests/manual/shoot.cpp (no display
# needed) and saves one PNG per window, then the first page of the pay slips from their PDF.
#
#   docs/manual/make-screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR is a build with tests (default build-test; it needs the targets jjgz-cli and
# jjgz-shots), OUT_DIR where the pictures go (default docs/manual/images, the manual's own).
# Run it again after a window changes and look at the pictures before committing them. CTest
# runs it as the test manual_screenshots (label "screenshots") into BUILD_DIR/manual-shots.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$src/build-test}" && pwd)"
out="${2:-$src/docs/manual/images}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

# A fixed place: the paths the pictures show stay the same from one run to the next. Two runs
# at once (two builds of one user) take turns, or one would remove the other's database.
work="${TMPDIR:-/tmp}/jjgz-manual-$(id -u)"
exec 9>"$work.lock"
flock 9
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cli="$build/bin/jjgz-cli"
"$cli" demo --dir "$work/demo" 2025-02 >/dev/null
# The shots' program is not installed beside the template: the demo folder gets its own, as an
# application folder of ./run.sh has (工资条格式 edits it).
mkdir -p "$work/demo/rep"
cp "$src/rep/gzbar.frf" "$work/demo/rep/"
QT_QPA_PLATFORM=offscreen JJGZ_MANUAL="$src/docs/manual" "$build/tests/jjgz-shots" "$work/demo" "$out"

# The pay slips as printed: the first page of the PDF the window's preview would print.
"$cli" payslips 2025-01 --dir "$work/demo" --pdf "$work/slips.pdf" >/dev/null
pdftoppm -png -r 70 -f 1 -l 1 -singlefile "$work/slips.pdf" "$out/payslips"

# Bundle tickets and worker cards as printed: the order the shots' 扫码录入 made, and the cards of
# the first workers.
"$cli" tickets SC2502-9 --bundles 1-2 --dir "$work/demo" --pdf "$work/tickets.pdf" >/dev/null
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$work/tickets.pdf" "$out/tickets"
"$cli" cards --worker 0001 --worker 0002 --worker 0003 --worker 0004 --dir "$work/demo" --pdf "$work/cards.pdf" >/dev/null
pdftoppm -png -r 60 -f 1 -l 1 -x 0 -y 0 -W 496 -H 300 -singlefile "$work/cards.pdf" "$out/cards"

# Every picture the manual shows must have been made.
missing=0
for name in $(grep -h 'images/' "$src"/docs/manual/*.md | grep -v '<!--' | grep -o 'images/[a-z0-9_-]*\.png' | sort -u); do
  if [ ! -s "$out/${name#images/}" ]; then
    echo "缺少截图：$name" >&2
    missing=1
  fi
done
exit $missing

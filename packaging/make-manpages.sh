#!/usr/bin/env bash
# Man pages of the two programs, made by help2man from their own --help and --version; the
# page of jjgz-cli also gets each command's --help. Written gzipped (without a time stamp).
#   packaging/make-manpages.sh OUT_DIR JJGZ JJGZ_CLI
set -euo pipefail
out="$1"
gui="$2"
cli="$3"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# roff: backslashes and hyphens written so, a leading dot or quote kept from being a request.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

# The name line comes through the include file: help2man's -n would garble Chinese.
{
  echo "[NAME]"
  echo "jjgz\\-cli \\- 计件工资管理系统的命令行工具"
  echo "[命令]"
  "$cli" --help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' | while read -r command; do
    echo ".SS $command"
    echo ".nf"
    "$cli" "$command" --help | roff
    echo ".fi"
  done
  echo "[退出码]"
  echo "0 完成；1 被拒绝或失败（原因在标准错误输出的 ERROR: 之后）；2 参数有误；"
  echo "calc 为 3 时表示已保存，但有公式计算失败。"
  echo "[另见]"
  echo "jjgz(1)；说明书：程序中的“帮助主题”，或 /usr/share/jjgz/manual/index.md"
} >"$work/cli.h2m"

{
  echo "[NAME]"
  echo "jjgz \\- 计件工资管理系统"
  echo "[另见]"
  echo "jjgz\\-cli(1)；说明书：程序中的“帮助主题”（F1），或 /usr/share/jjgz/manual/index.md"
} >"$work/gui.h2m"

LC_ALL=C.UTF-8 help2man -L C.UTF-8 -N --no-discard-stderr -i "$work/cli.h2m" \
  -o "$work/jjgz-cli.1" "$cli"
LC_ALL=C.UTF-8 help2man -L C.UTF-8 -N --no-discard-stderr -i "$work/gui.h2m" -o "$work/jjgz.1" "$gui"
# Chinese has no spaces to stretch and no hyphens to break at: lines are set flush left, words
# never hyphenated (after .TH, which resets neither).
for page in jjgz jjgz-cli; do
  sed -i '/^\.TH /a .ad l\n.nh' "$work/$page.1"
  grep -q '^\.nh$' "$work/$page.1"
  gzip -9n -c "$work/$page.1" >"$out/$page.1.gz"
done

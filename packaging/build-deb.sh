#!/usr/bin/env bash
# Builds build-deb/jjgz_VERSION_amd64.deb with the README's one command and checks it with
# lintian; a warning or error that is not explained in packaging/lintian-overrides fails it.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$src"

bash .ci/install-deps
missing=()
for p in help2man dpkg-dev lintian; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

rm -f build-deb/jjgz_*.deb
cmake --workflow --preset deb
deb="$(ls build-deb/jjgz_*_amd64.deb)"
echo "$deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
lintian --fail-on error,warning --display-info "$deb"
echo "lintian: 没有未说明的警告"

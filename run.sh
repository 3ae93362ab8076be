#!/usr/bin/env bash
# Builds the program and starts it. On the first run it installs the missing Debian packages
# and creates the delivered database in the application folder.
#   JJGZ_HOME  application folder (default: ~/jjgz): executables, data/, rep/, config.ini
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
app_dir="${JJGZ_HOME:-$HOME/jjgz}"

bash "$src/.ci/install-deps"
cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJJGZ_TESTS=OFF >/dev/null
cmake --build "$src/build"
cmake --install "$src/build" --prefix "$app_dir" >/dev/null

if [ ! -f "$app_dir/data/zt000.mdb" ]; then
  "$app_dir/jjgz-cli" init-db --dir "$app_dir"
fi
exec "$app_dir/jjgz" "$@"

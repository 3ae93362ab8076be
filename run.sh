#!/usr/bin/env bash
# Builds the program and starts it. On the first run it installs the missing Debian packages
# and creates the delivered database in the application folder.
#   JJGZ_HOME  application folder (default: ~/jjgz): executables, data/, rep/, config.ini
set -euo pipefail

case "${1:-}" in
  --help|-h)
    cat <<'HELP'
用法：./run.sh [jjgz 的选项]

从源代码构建计件工资管理系统并启动它：
  1. 安装缺少的 Debian 12 软件包（只装构建和运行程序所需的；测试所需的由 ./test.sh 安装），
     需要 root 或 sudo；
  2. 构建 Release 版本（build/），安装到应用目录；
  3. 应用目录中还没有数据库时，用 jjgz-cli init-db 创建（在终端上询问管理员密码）；
  4. 启动 jjgz，其余参数原样交给它（例如 --check：只检查数据库能否打开）。

环境变量：
  JJGZ_HOME  应用目录（默认 ~/jjgz）：程序、data/zt000.mdb、rep/、config.ini

选项：
  --help     显示本说明后退出，不安装也不构建
HELP
    exit 0 ;;
esac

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

#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs all tests.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

bash "$src/.ci/install-deps"
cmake -S "$src" -B "$src/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DJJGZ_SANITIZE=ON -DJJGZ_TESTS=ON >/dev/null
cmake --build "$src/build-test"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$src/build-test" --output-on-failure -j2

#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs all tests,
# after a short fuzzing run of the formula evaluator.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

bash "$src/.ci/install-deps" --tests

# A short fuzzing run of the formula evaluator (clang, libFuzzer); a crash or sanitizer report
# fails the script. New inputs go to a scratch folder, the committed seeds stay as they are.
CC=clang CXX=clang++ cmake -S "$src" -B "$src/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DJJGZ_FUZZ=ON -DJJGZ_TESTS=OFF >/dev/null
cmake --build "$src/build-fuzz" --target fuzz_expression
fuzz_work="$(mktemp -d)"
pg_dir=""
cleanup() {
  rm -rf "$fuzz_work"
  [ -z "$pg_dir" ] || bash "$src/.ci/pg-cluster" stop "$pg_dir"
}
trap cleanup EXIT
mkdir -p "$fuzz_work/corpus" "$src/build-fuzz/artifacts"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$src/build-fuzz/bin/fuzz_expression" \
  -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -max_len=512 -print_final_stats=1 \
  -dict="$src/tests/fuzz/formula.dict" -artifact_prefix="$src/build-fuzz/artifacts/" \
  "$fuzz_work/corpus" "$src/tests/fuzz/corpus" 2>"$fuzz_work/fuzz.log" \
  || { cat "$fuzz_work/fuzz.log"; exit 1; }
grep -E "^(#[0-9]+ +DONE|Done [0-9]+ runs|stat::number_of_executed_units)" "$fuzz_work/fuzz.log" || true

# Short fuzzing runs of the readers of files that come from outside, one after another, each
# from its own seeds with its own dictionary (tests/fuzz/README.md). The leak checker leaves out
# what system libraries keep for good (font caches), as in the tests.
fuzz_readers="xls xlsx csv restore template config"
cmake --build "$src/build-fuzz" --target $(printf 'fuzz_%s ' $fuzz_readers)
for reader in $fuzz_readers; do
  mkdir -p "$fuzz_work/$reader"
  LSAN_OPTIONS="suppressions=$src/tests/support/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$src/build-fuzz/bin/fuzz_$reader" \
    -max_total_time=30 -timeout=90 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="$src/tests/fuzz/$reader.dict" -artifact_prefix="$src/build-fuzz/artifacts/" \
    "$fuzz_work/$reader" "$src/tests/fuzz/seeds/$reader" 2>"$fuzz_work/$reader.log" \
    || { cat "$fuzz_work/$reader.log"; exit 1; }
  grep -E "^(Done [0-9]+ runs|stat::number_of_executed_units)" "$fuzz_work/$reader.log" | sed "s/^/fuzz_$reader: /" || true
done

# All tests.
cmake -S "$src" -B "$src/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DJJGZ_SANITIZE=ON -DJJGZ_TESTS=ON >/dev/null
cmake --build "$src/build-test"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$src/build-test" --output-on-failure -j2

# The core and command-line suites once more on a PostgreSQL server: a throwaway cluster in a
# temporary folder (run by an unprivileged user, on a Unix socket only), stopped and removed by
# the trap above also when a test fails. Every test database is a schema of its own there.
pg_dir="$(mktemp -d)"
pg_connection="$(bash "$src/.ci/pg-cluster" start "$pg_dir")"
JJGZ_TEST_PG="$pg_connection" QT_QPA_PLATFORM=offscreen ctest --test-dir "$src/build-test" -L server \
  --output-on-failure -j2

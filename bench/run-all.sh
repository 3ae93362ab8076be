#!/bin/sh
# Builds the benchmarks in Release and runs them one after another, then prints one table:
# job, our median, the floor's median, the ratio, the limit aimed for, memory per row.
#
#   bench/run-all.sh                      every benchmark (PostgreSQL only with JJGZ_BENCH_PG)
#   bench/run-all.sh wagesheet evaluator  only those
#
# Environment: JJGZ_BENCH_BUILD the build folder (build-rel), JJGZ_BENCH_JOBS the build's jobs
# (2), JJGZ_BENCH_PG a libpq connection string for bench_server ("host=... dbname=..."),
# JJGZ_BENCH_TENYEAR the folder bench_tenyear --keep made: start-up is timed on its ten-year
# database as well.
# Each benchmark's own output is kept in <build>/bench/logs/<name>.txt. The machine may be
# shared: every program runs under nice, and the table shows medians as the programs print them.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build=${JJGZ_BENCH_BUILD:-$root/build-rel}
jobs=${JJGZ_BENCH_JOBS:-2}

all="startup recordset evaluator piecework wagesheet import dashboard reprice scan"
[ -n "${JJGZ_BENCH_PG:-}" ] && all="$all server clients"
chosen=${*:-$all}

target_of() {
    case $1 in
    startup) echo "startup_bench jjgz-cli" ;;
    *) echo "bench_$1" ;;
    esac
}

targets=
for name in $chosen; do
    case " startup recordset evaluator piecework wagesheet import dashboard reprice scan server clients " in
    *" $name "*) targets="$targets $(target_of "$name")" ;;
    *)
        echo "unknown benchmark: $name (one of: startup recordset evaluator piecework wagesheet import dashboard reprice scan server clients)" >&2
        exit 2
        ;;
    esac
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJJGZ_TESTS=OFF -DJJGZ_BENCH=ON >/dev/null || exit 1
# shellcheck disable=SC2086 # one word per target
nice cmake --build "$build" -j "$jobs" --target $targets || exit 1

logs=$build/bench/logs
mkdir -p "$logs"
export QT_QPA_PLATFORM=offscreen
failed=0

# Start-up is one process per run: five runs on a new database, the median; then five more with
# two processes beside it that keep both cores busy at the same priority, as a parallel build
# does. The program is started as a user starts it, not under nice: a niced start-up beside a
# build that is not niced measures the scheduler, not the program.
run_startup() {
    dir=$(mktemp -d)
    echo "bench-only" >"$dir/password"
    "$build/bin/jjgz-cli" init-db --dir "$dir" --admin-password-file "$dir/password" >"$logs/startup.txt" 2>&1 || {
        rm -rf "$dir"
        return 1
    }
    for _ in 1 2 3 4 5; do
        "$build/bench/startup_bench" "$dir" >>"$logs/startup.txt" 2>&1 || {
            rm -rf "$dir"
            return 1
        }
    done
    median=$(sed -n 's/^sign-in dialog shown after \([0-9]*\) ms$/\1/p' "$logs/startup.txt" | sort -n | sed -n 3p)
    [ -n "$median" ] || {
        rm -rf "$dir"
        return 1
    }
    echo "TABLE|start to the sign-in dialog (empty database)|$median ms|||<= 100 ms|" >>"$logs/startup.txt"
    busy=
    for _ in 1 2; do
        sh -c 'while :; do :; done' &
        busy="$busy $!"
    done
    sleep 1
    for _ in 1 2 3 4 5; do
        "$build/bench/startup_bench" "$dir" >>"$logs/startup-busy.txt" 2>&1 || break
    done
    # shellcheck disable=SC2086 # one word per process
    kill $busy 2>/dev/null
    wait 2>/dev/null
    rm -rf "$dir"
    median=$(sed -n 's/^sign-in dialog shown after \([0-9]*\) ms$/\1/p' "$logs/startup-busy.txt" | sort -n | sed -n 3p)
    { echo "with both cores busy beside it:"; cat "$logs/startup-busy.txt"; } >>"$logs/startup.txt"
    rm -f "$logs/startup-busy.txt"
    [ -n "$median" ] || return 1
    echo "TABLE|  the same, both cores busy beside it|$median ms|||<= 100 ms|" >>"$logs/startup.txt"
    ten=${JJGZ_BENCH_TENYEAR:-}/ten
    [ -n "${JJGZ_BENCH_TENYEAR:-}" ] && [ -f "$ten/data/zt000.mdb" ] || return 0
    for _ in 1 2 3 4 5; do
        "$build/bench/startup_bench" "$ten" >>"$logs/startup-tenyear.txt" 2>&1 || return 1
    done
    median=$(sed -n 's/^sign-in dialog shown after \([0-9]*\) ms$/\1/p' "$logs/startup-tenyear.txt" | sort -n | sed -n 3p)
    { echo "on the ten-year database:"; cat "$logs/startup-tenyear.txt"; } >>"$logs/startup.txt"
    rm -f "$logs/startup-tenyear.txt"
    [ -n "$median" ] || return 1
    echo "TABLE|start to the sign-in dialog (ten-year database)|$median ms|||<= 100 ms|" >>"$logs/startup.txt"
}

for name in $chosen; do
    echo "running $name ..." >&2
    case $name in
    startup) run_startup ;;
    server) nice "$build/bench/bench_server" "$JJGZ_BENCH_PG" >"$logs/$name.txt" 2>&1 ;;
    clients) nice "$build/bench/bench_clients" "$JJGZ_BENCH_PG" >"$logs/$name.txt" 2>&1 ;;
    *) nice "$build/bench/$(target_of "$name")" >"$logs/$name.txt" 2>&1 ;;
    esac
    if [ $? -ne 0 ]; then
        echo "$name failed; see $logs/$name.txt" >&2
        echo "TABLE|$name: FAILED|||||" >>"$logs/$name.txt"
        failed=1
    fi
done

echo
for name in $chosen; do
    grep '^TABLE|' "$logs/$name.txt"
done | awk -F'|' '
    BEGIN { printf "%-52s %12s %12s %8s  %-26s %s\n", "job", "ours", "floor", "ratio", "target", "memory/row" }
    { printf "%-52s %12s %12s %8s  %-26s %s\n", $2, $3, $4, $5, $6, $7 }'
exit $failed

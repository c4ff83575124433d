#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while, several at once.
#   fuzz/run_targets.sh <build dir> [seconds per target] [targets at once]
# Each target starts from its seed corpus (<build>/fuzz/corpus/<name>) and
# keeps what it finds in <build>/fuzz/work/<name>; its log is
# <build>/fuzz/logs/<name>.log and a failing input lands in
# <build>/fuzz/crashes/. Exit status 1 when any target failed.
set -uo pipefail
build=${1:?build directory}
seconds=${2:-30}
jobs=${3:-8}
fuzzdir="$build/fuzz"
mkdir -p "$fuzzdir/logs" "$fuzzdir/crashes" "$fuzzdir/work"

run_one() {
    local exe=$1 seconds=$2 fuzzdir=$3
    local name=${exe##*/fuzz_}
    mkdir -p "$fuzzdir/work/$name" "$fuzzdir/corpus/$name"
    # Leaks are not failures here: a reader ended on bad input, as the
    # program would end, leaves what it held.
    if ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$exe" "$fuzzdir/work/$name" "$fuzzdir/corpus/$name" \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -close_fd_mask=1 \
        -artifact_prefix="$fuzzdir/crashes/$name-" >"$fuzzdir/logs/$name.log" 2>&1; then
        echo "fuzz_$name: clean, $(grep -a -o 'Done [0-9]* runs' "$fuzzdir/logs/$name.log" | tail -1)"
    else
        echo "fuzz_$name: FAILED (log $fuzzdir/logs/$name.log)"
        grep -a -E "ERROR|SUMMARY|kmrfuzz: the run|Test unit written" "$fuzzdir/logs/$name.log" | head -5
        return 1
    fi
}
export -f run_one

# Targets built but not run here: a target whose finds wait for a mend
# (none at present).
held_back=""
targets=$(find "$fuzzdir" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
for name in $held_back; do
    targets=$(printf '%s\n' $targets | grep -v "/$name\$")
done
[ -n "$targets" ] || { echo "no fuzz targets in $fuzzdir"; exit 1; }
summary="$fuzzdir/logs/summary.txt"
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$fuzzdir" | tee "$summary"
status=${PIPESTATUS[1]}
clean=$(grep -c ': clean' "$summary" || true)
failed=$(grep -c ': FAILED' "$summary" || true)
echo "fuzz: $clean passed, $failed failed"
[ "$status" -eq 0 ] && [ "$failed" -eq 0 ]

#!/usr/bin/env bash
# Builds every fuzz target with AFL++ and sanitizers into build-fuzz/ and runs
# each for a few seconds from its seed corpus (MELVANE_FUZZ_SECONDS, default
# 10). Fails when a run finds a crash; the crashing inputs are kept in
# build-fuzz/findings/<target>/. MELVANE_JOBS sets the build's parallelism
# (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
seconds=${MELVANE_FUZZ_SECONDS:-10}

command -v afl-fuzz >/dev/null || { echo "fuzz.sh: afl-fuzz not found (Debian package afl++)" >&2; exit 1; }
cmake -S "$root" -B "$build" -G Ninja -DMELVANE_FUZZ=ON >/dev/null
cmake --build "$build" --parallel "${MELVANE_JOBS:-$(nproc)}" --target melvane-fuzzers

# Unattended, as any user, without touching system settings; afl-fuzz sets
# the sanitizer options it needs (abort on error, no leak checks).
export AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1 \
       AFL_FAST_CAL=1 AFL_NO_CRASH_README=1

# As many fuzzers at once as jobs; the reports follow in order once all have
# run. A fuzzer counts as passed only when its run said so.
parallel=${MELVANE_JOBS:-$(nproc)}
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

fuzz_one() {
    local name=$1 corpus=$2 report=$results/$1
    local out
    out=$(mktemp -d)
    {
        echo "fuzz: $name for ${seconds}s"
        local failed=0
        if ! afl-fuzz -V "$seconds" -i "$corpus" -o "$out" -- "$build/fuzz/$name" >"$out/log" 2>&1; then
            tail -n 20 "$out/log"
            echo "fuzz: $name: afl-fuzz failed"
            failed=1
        fi
        local crashes
        crashes=$(find "$out/default/crashes" -type f -name 'id:*' 2>/dev/null | wc -l || true)
        grep -E '^(execs_done|corpus_count|edges_found)' "$out/default/fuzzer_stats" 2>/dev/null | tr -s ' ' | paste -sd ' ' || true
        if [ "$crashes" -gt 0 ]; then
            mkdir -p "$build/findings/$name"
            cp "$out/default/crashes"/id:* "$build/findings/$name/"
            echo "fuzz: $name: $crashes crashing inputs in $build/findings/$name"
            failed=1
        fi
        [ "$failed" -ne 0 ] || touch "$report.passed"
    } >"$report.log" 2>&1
    rm -rf "$out"
}

names=()
for record in "$build"/fuzz/*.corpus; do
    [ -e "$record" ] || continue
    name=$(basename "$record" .corpus)
    names+=("$name")
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    fuzz_one "$name" "$(head -n 1 "$record")" &
done
wait

failed=0
for name in "${names[@]}"; do
    cat "$results/$name.log" 2>/dev/null || true
    if [ ! -e "$results/$name.passed" ]; then
        echo "fuzz: $name failed" >&2
        failed=1
    fi
done
exit "$failed"

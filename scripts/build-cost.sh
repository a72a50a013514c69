#!/usr/bin/env bash
# Prints what a build tree's last build of each step cost, from its .ninja_log:
# the summed step time in CPU-minutes (each step is one single-threaded
# compiler or linker, so its duration is its CPU time on an idle machine; on a
# loaded one it is an upper bound), the share of test targets and of header
# checks, the ten heaviest steps, and the compiler cache's hit rate over the
# compile steps when the build ran through ccache.
# Usage: scripts/build-cost.sh BUILD_DIR
set -euo pipefail
if [[ $# -ne 1 ]]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$1
log=$build/.ninja_log
if [[ ! -f $log ]]; then
    echo "$0: no .ninja_log in $build (has it been built?)" >&2
    exit 1
fi

# .ninja_log v5: start end mtime output hash, in milliseconds. A step run again
# is logged again: its latest run counts. A step with several outputs logs
# each with the same times and command hash: it counts once, under its
# shortest output.
awk -F'\t' '
    /^#/ { next }
    { run[$4] = $1 "\t" $2 "\t" $5 }
    END {
        for (out in run) {
            split(run[out], r, "\t")
            if (!(run[out] in name) || length(out) < length(name[run[out]])) name[run[out]] = out
            ms[run[out]] = r[2] - r[1]
        }
        for (step in ms) {
            t = ms[step]; out = name[step]; total += t; steps++
            if (out ~ /-header-check\.dir\//) checks += t
            else if (out ~ /-tests\.dir\// || out ~ /-tests$/) tests += t
        }
        if (steps == 0) { print "no steps logged"; exit }
        printf "steps: %d\n", steps
        printf "summed step time: %.1f CPU-minutes\n", total / 60000
        printf "test targets: %.1f%%\n", 100 * tests / total
        printf "header checks: %.1f%%\n", 100 * checks / total
        print "heaviest steps:"
        for (step in ms) printf "%d\t%s\n", ms[step], name[step] | "sort -rn | head -10"
        close("sort -rn | head -10")
    }' "$log" | awk -F'\t' 'NF == 2 { printf "  %6.1f s  %s\n", $1 / 1000, $2; next } { print }'

# The launcher keeps ccache's per-compilation record in the build tree; the
# latest record of each source counts, as above.
stats=$build/ccache-stats.log
if [[ -f $stats ]]; then
    awk '
        /^# / { source = substr($0, 3); result[source] = "miss"; next }
        /^(direct_cache_hit|preprocessed_cache_hit)$/ { result[source] = "hit" }
        END {
            for (s in result) { n++; if (result[s] == "hit") hits++ }
            if (n) printf "compiler cache: %d of %d compile steps hit (%.1f%%)\n", hits, n, 100 * hits / n
        }' "$stats"
fi

#!/usr/bin/env bash
# Prints what a build tree's last build of each step cost, from its .ninja_log:
# the summed step time in CPU-minutes (each compile step is one
# single-threaded compiler, so its duration is its CPU time on an idle
# machine, an upper bound on a loaded one; lld links with a few threads), the
# share of each kind of step (library, test, bench and tool sources, header
# checks, links), the ten heaviest steps, and the compiler cache's hit rate
# over the compile steps when the build ran through ccache.
# Without an argument: one line per build tree of the checkout that exists
# (build/ and the trees of the test command and the sanitizer script) with
# its steps, summed step time and compiler-cache hit rate, then their sum.
# Usage: scripts/build-cost.sh [BUILD_DIR]
set -euo pipefail
if [[ $# -gt 1 ]]; then
    echo "usage: $0 [BUILD_DIR]" >&2
    exit 2
fi

# .ninja_log v5: start end mtime output hash, in milliseconds. A step run again
# is logged again: its latest run counts. A step with several outputs logs
# each with the same times and command hash: it counts once, under its
# shortest output. Prints one line per step: milliseconds, output.
steps() {
    awk -F'\t' '
        /^#/ { next }
        { run[$4] = $1 "\t" $2 "\t" $5 }
        END {
            for (out in run) {
                split(run[out], r, "\t")
                if (!(run[out] in name) || length(out) < length(name[run[out]])) name[run[out]] = out
                ms[run[out]] = r[2] - r[1]
            }
            for (step in ms) printf "%d\t%s\n", ms[step], name[step]
        }' "$1/.ninja_log"
}

# The launcher keeps ccache's per-compilation record in the build tree; the
# latest record of each source counts, as above. Prints "hits total", or
# nothing when the tree was not built through ccache.
cache_hits() {
    [[ -f $1/ccache-stats.log ]] || return 0
    awk '
        /^# / { source = substr($0, 3); result[source] = "miss"; next }
        /^(direct_cache_hit|preprocessed_cache_hit)$/ { result[source] = "hit" }
        END {
            for (s in result) { n++; if (result[s] == "hit") hits++ }
            if (n) printf "%d %d\n", hits, n
        }' "$1/ccache-stats.log"
}

if [[ $# -eq 0 ]]; then
    root=$(cd "$(dirname "$0")/.." && pwd)
    found=0
    total_ms=0
    for build in "$root"/build "$root"/build-tsan "$root"/build-fuzz "$root"/build-sanitize; do
        [[ -f $build/.ninja_log ]] || continue
        found=1
        read -r count ms < <(steps "$build" | awk -F'\t' '{ n++; t += $1 } END { printf "%d %d\n", n, t }')
        total_ms=$((total_ms + ms))
        line=$(awk -v n="$count" -v t="$ms" -v tree="$(basename "$build")" \
            'BEGIN { printf "%-15s %5d steps  %7.1f CPU-minutes", tree ":", n, t / 60000 }')
        read -r hits compiles < <(cache_hits "$build") || true
        if [[ -n ${compiles:-} ]]; then
            line+=$(awk -v h="$hits" -v n="$compiles" \
                'BEGIN { printf "  compiler cache: %d of %d compile steps hit (%.1f%%)", h, n, 100 * h / n }')
        fi
        unset hits compiles
        echo "$line"
    done
    if [[ $found -eq 0 ]]; then
        echo "$0: no built tree in $root" >&2
        exit 1
    fi
    awk -v t="$total_ms" 'BEGIN { printf "all trees: %.1f CPU-minutes summed\n", t / 60000 }'
    exit 0
fi

build=$1
if [[ ! -f $build/.ninja_log ]]; then
    echo "$0: no .ninja_log in $build (has it been built?)" >&2
    exit 1
fi
steps "$build" | awk -F'\t' '
    {
        t = $1; out = $2; total += t; steps++; ms[out] = t
        if (out !~ /\.o$/) kind = "links and other steps"
        else if (out ~ /-header-check\.dir\//) kind = "header checks"
        else if (out ~ /-tests\.dir\//) kind = "test sources"
        else if (out ~ /^bench\//) kind = "bench sources"
        else if (out ~ /^tools\//) kind = "tool sources"
        else kind = "library and program sources"
        kind_ms[kind] += t; kind_steps[kind]++
    }
    END {
        if (steps == 0) { print "no steps logged"; exit }
        printf "steps: %d\n", steps
        printf "summed step time: %.1f CPU-minutes\n", total / 60000
        print "by kind:"
        for (k in kind_ms)
            printf "  %7.1f CPU-minutes  %5.1f%%  %5d steps  %s\n", kind_ms[k] / 60000, 100 * kind_ms[k] / total,
                   kind_steps[k], k | "sort -rn"
        close("sort -rn")
        print "heaviest steps:"
        for (out in ms) printf "%d\t%s\n", ms[out], out | "sort -rn | head -10"
        close("sort -rn | head -10")
    }' | awk -F'\t' 'NF == 2 { printf "  %6.1f s  %s\n", $1 / 1000, $2; next } { print }'
read -r hits compiles < <(cache_hits "$build") || true
if [[ -n ${compiles:-} ]]; then
    awk -v h="$hits" -v n="$compiles" \
        'BEGIN { printf "compiler cache: %d of %d compile steps hit (%.1f%%)\n", h, n, 100 * h / n }'
fi

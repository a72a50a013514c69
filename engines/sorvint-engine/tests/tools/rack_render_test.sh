#!/usr/bin/env bash
# rack-render end to end: the pitch module pulls a 113 Hz sine to 110 Hz at
# 48 and 96 kHz; every frame comes back; usage errors.
# Usage: rack_render_test.sh PATH-TO-RACK-RENDER
set -euo pipefail
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # name, then a command that must succeed
    local name=$1
    shift
    if ! "$@"; then
        echo "FAILED: $name"
        failures=$((failures + 1))
    fi
}

# The mean frequency of the left channel from frame FROM on, by its rising
# zero crossings; reads raw stereo floats.
mean_hz() {  # rate from
    od -An -v -f -w8 | awk -v rate="$1" -v from="$2" '
        NR > from { x = $1; if (p < 0 && x >= 0) { if (!n) f = NR; l = NR; n++ } p = x }
        END { if (n < 2) print 0; else print (n - 1) * rate / (l - f) }'
}

for rate in 48000 96000; do
    sox -n -r "$rate" -c 2 -b 32 -e floating-point -t raw "$work/sine.raw" synth 2 sine 113 gain -6
    "$render" --rate "$rate" --module pitch retune=0 humanize=0 <"$work/sine.raw" >"$work/tuned.raw"
    hz=$(mean_hz "$rate" $((rate * 18 / 10)) <"$work/tuned.raw")
    check "113 Hz at $rate Hz comes out at $hz Hz, within 10 cents of 110 Hz" \
        awk -v h="$hz" 'BEGIN { c = 1200 * log(h / 110) / log(2); exit !(c > -10 && c < 10) }'
    check "every frame comes back at $rate Hz" test "$(stat -c %s "$work/tuned.raw")" = "$(stat -c %s "$work/sine.raw")"
done

# A stereo module, an odd block and a stream that is not a whole block.
sox -n -r 44100 -c 2 -b 32 -e floating-point -t raw "$work/noise.raw" synth 0.3011 whitenoise gain -12
"$render" --rate 44100 --block 100 --module doubler mode=2 <"$work/noise.raw" >"$work/doubled.raw"
check "the doubler keeps every frame" test "$(stat -c %s "$work/doubled.raw")" = "$(stat -c %s "$work/noise.raw")"
check "the doubler changes the signal" bash -c '! cmp -s "$1" "$2"' _ "$work/noise.raw" "$work/doubled.raw"

for args in "" "--module nope" "--module comp" "--module gate nope=1" "--module gate range=abc" \
    "--module gate mode=3" "--module gate mode=1.5" "--module gate range" "--rate 0 --module gate" \
    "--block 0 --module gate" "--block 2048 --module gate" "--module" "--speed 2 --module gate"; do
    # shellcheck disable=SC2086
    set +e
    "$render" $args </dev/null >/dev/null 2>"$work/err"
    code=$?
    set -e
    check "'$args' is a usage error" test "$code" = 2
    check "'$args' prints the usage line" grep -q '^usage: rack-render' "$work/err"
done

test "$failures" = 0

#!/usr/bin/env bash
# fx-render end to end: the true-peak limiter on program material, measured
# by sox on the output upsampled 8x; the master's report line; usage errors.
# Usage: fx_render_test.sh PATH-TO-FX-RENDER
set -euo pipefail
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
raw=(-r 48000 -c 2 -b 32 -e floating-point -t raw)
wav=(-r 48000 -c 2 -b 32 -e floating-point)
failures=0
passes=0
check() {  # name, then a command that must succeed
    local name=$1
    shift
    if "$@"; then
        passes=$((passes + 1))
    else
        echo "FAILED: $name"
        failures=$((failures + 1))
    fi
}

# 10 s: band-limited noise bursts, a sweep to 18 kHz beside a steady 18 kHz
# sine, and a square at a quarter of the rate; each at full scale, driven a
# further 12 dB over by the limiter's trim.
sox -n "${wav[@]}" "$work/bursts.wav" synth 4 whitenoise gain -6 sinc 200-9000 tremolo 3 100 gain -n -0.5
sox -n "${wav[@]}" "$work/sines.wav" synth 4 sine 100-18000 sine 18000 gain -n -0.5
sox -n "${wav[@]}" "$work/square.wav" synth 2 square 12000
sox "$work/bursts.wav" "$work/sines.wav" "$work/square.wav" "${raw[@]}" "$work/program.raw"

"$render" limiter trim_db=12 ceiling_db=-1 <"$work/program.raw" >"$work/limited.raw"
true_peak_db=$(sox "${raw[@]}" "$work/limited.raw" -n rate -v 384000 stats 2>&1 | awk '/^Pk lev dB/ {print $4}')
check "limited true peak $true_peak_db dBTP is at most -0.9" awk -v p="$true_peak_db" 'BEGIN { exit !(p <= -0.9 && p > -3) }'
check "the limiter keeps every frame" test "$(stat -c %s "$work/limited.raw")" = "$(stat -c %s "$work/program.raw")"

report() { "$render" --report "$@" <"$work/program.raw" 2>&1 >/dev/null; }
sox "$work/square.wav" "${raw[@]}" "$work/square.raw"
square=$("$render" --report master mode=truePeak bypass=1 ceiling_db=-3 <"$work/square.raw" 2>&1 >/dev/null)
check "bypassed true-peak master: '$square' reads the square's true peak, above its samples, at unity gain" \
    awk -v r="$square" 'BEGIN { split(r, f, /[= ]/); exit !(f[1] == "true_peak" && f[2] > 1.41 && f[2] < 1.5 && f[4] == "1") }'
check "live master reports no true peak" \
    bash -c "[[ \"\$1\" == true_peak=none\ lowest_gain=0.* ]]" _ "$(report master hold_ms=5)"
check "a lowered true-peak master reduces" \
    bash -c "[[ \"\$1\" == true_peak=0.8* ]] && [[ \"\$1\" == *lowest_gain=0.* ]]" _ \
    "$(report master mode=truePeak ceiling_db=-1.5 release_ms=200)"

# One-node graphs: a level of 1 passes the program unchanged, a half level
# halves it; documents that do not prepare fail with the graph's message.
"$render" --report graph 2 <"$work/program.raw" >"$work/level.raw" 2>"$work/level.err"
check "a unity level graph passes the program unchanged" cmp -s "$work/level.raw" "$work/program.raw"
check "the graph reports its latency" test "$(cat "$work/level.err")" = "latency=0"
"$render" graph 1 0=0.5 1=-1 <"$work/program.raw" >"$work/half.raw"
half=$(sox "${raw[@]}" "$work/half.raw" -n remix 1 stats 2>&1 | awk '/^Pk lev dB/ {print $4}')
whole=$(sox "${raw[@]}" "$work/program.raw" -n remix 1 stats 2>&1 | awk '/^Pk lev dB/ {print $4}')
check "a half level is 6 dB down ($half against $whole)" awk -v h="$half" -v w="$whole" 'BEGIN { d = w - h; exit !(d > 6.0 && d < 6.1) }'
right=$(sox "${raw[@]}" "$work/half.raw" -n remix 2 stats 2>&1 | awk '/^RMS lev dB/ {print $4}')
check "balance -1 silences the right channel ($right)" test "$right" = "-inf"
# Studio nodes: each latent kind reports its latency.
for case in "19:42" "21:384" "24 variant=3:480" "24 variant=1:96" "29:42" "13:0"; do
    args=${case%%:*}
    # shellcheck disable=SC2086
    got=$("$render" --report graph $args <"$work/square.raw" 2>&1 >/dev/null)
    check "graph $args reports latency ${case##*:} ($got)" test "$got" = "latency=${case##*:}"
done

graph_failure() {  # expected message, then fx-render's arguments
    local message=$1
    shift
    set +e
    "$render" "$@" </dev/null >/dev/null 2>"$work/err"
    code=$?
    set -e
    check "'$*' fails" test "$code" = 1
    check "'$*' says '$message'" grep -qF "$message" "$work/err"
}
graph_failure "echo capacity must be1..=5000ms" graph 4
graph_failure "physical parameter outside domain" graph 4 kind_value=100 5=200
graph_failure "parameter does not belong to node" graph 2 24=1
graph_failure "effect graph sample rate is invalid" --rate 7999 graph 2
graph_failure "the graph needs a node kind 0..34" graph
graph_failure "malformed graph setting variant=x" graph 3 variant=x

for args in "nope" "limiter knee=1" "limiter ceiling_db=abc" "master mode=loud" "master bypass=2" \
    "output-dynamics ratio" "limiter hold_ms=1 hold_ms=2" "--block 0 limiter" ""; do
    # shellcheck disable=SC2086
    set +e
    "$render" $args </dev/null >/dev/null 2>"$work/err"
    code=$?
    set -e
    check "'$args' is a usage error" test "$code" = 2
    check "'$args' prints the usage line" grep -q '^usage: fx-render' "$work/err"
done

echo "$passes passed, $failures failed"
test "$failures" = 0

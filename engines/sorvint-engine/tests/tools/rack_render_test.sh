#!/usr/bin/env bash
# rack-render end to end: the pitch module pulls a 113 Hz sine to 110 Hz at
# 48 and 96 kHz; every frame comes back; the default rack gives the same
# bytes in any host block; the true-peak guard delays an impulse by 384
# frames; every kind in one chain stays finite at 8 and 384 kHz; usage errors.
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

# The default rack in host blocks of 1, 64 and 8192 frames.
sox -n -r 48000 -c 2 -b 32 -e floating-point -t raw "$work/voice.raw" synth 1.3 sine 220 sine 331 gain -8
for b in 1 64 8192; do
    "$render" --block "$b" --default <"$work/voice.raw" >"$work/default-$b.raw"
done
check "the default rack gives frames" test "$(stat -c %s "$work/default-64.raw")" = "$(stat -c %s "$work/voice.raw")"
check "the default rack changes the signal" bash -c '! cmp -s "$1" "$2"' _ "$work/voice.raw" "$work/default-64.raw"
check "blocks of 1 and 64 give the same bytes" cmp -s "$work/default-1.raw" "$work/default-64.raw"
check "blocks of 64 and 8192 give the same bytes" cmp -s "$work/default-64.raw" "$work/default-8192.raw"

# An impulse at frame 1000 of 4000 through an empty chain in true-peak mode.
python3 -c '
import struct, sys
frames = [0.0] * 8000
frames[2000] = frames[2001] = 0.5
sys.stdout.buffer.write(struct.pack("<8000f", *frames))' >"$work/impulse.raw"
"$render" --chain '' --guard truePeak <"$work/impulse.raw" >"$work/delayed.raw"
peak_frame() {
    python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
x = struct.unpack("<%df" % (len(data) // 4), data)
left = x[0::2]
peak = max(range(len(left)), key=lambda i: abs(left[i]))
others = max(abs(v) for i, v in enumerate(x) if i // 2 != peak)
print(peak if others < 1e-6 and abs(x[2 * peak] - x[2 * peak + 1]) < 1e-9 else -1)' "$1"
}
check "the impulse leaves 384 frames later" test "$(peak_frame "$work/delayed.raw")" = 1384
"$render" --chain '' --guard live <"$work/impulse.raw" >"$work/live.raw"
check "in live mode it stays in place" test "$(peak_frame "$work/live.raw")" = 1000

# Every kind in one chain, full-scale noise, at both ends of the rate range.
every=$(IFS=,; echo "gate pitch deesser deharsh comp preamp eq exciter formant harmonizer doubler chorus radio delay reverb limiter dynamic-eq expander acoustic-room resonance-suppressor stereo-detune" | tr ' ' ,)
for rate in 8000 384000; do
    sox -V1 -n -r "$rate" -c 2 -b 32 -e floating-point -t raw "$work/loud.raw" synth 0.5 whitenoise
    "$render" --rate "$rate" --block 4096 --chain "$every" comp.style=1 reverb.space=3 reverb.shimmer=1 \
        <"$work/loud.raw" >"$work/every.raw"
    check "every kind at $rate Hz keeps every frame" test "$(stat -c %s "$work/every.raw")" = "$(stat -c %s "$work/loud.raw")"
    check "every kind at $rate Hz gives finite output" python3 -c '
import math, struct, sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if all(math.isfinite(v) for v in struct.unpack("<%df" % (len(data) // 4), data)) else 1)' "$work/every.raw"
done

# A module of the effect library through --module: the limiter's ceiling.
"$render" --module limiter ceiling=-6 threshold=-24 <"$work/loud.raw" >"$work/limited.raw"
check "the Peak Limiter module stays within its ceiling" python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
x = struct.unpack("<%df" % (len(data) // 4), data)
sys.exit(0 if len(x) > 0 and max(abs(v) for v in x) <= 10 ** (-6 / 20) else 1)' "$work/limited.raw"

for args in "" "--module nope" "--module gate nope=1" "--module gate range=abc" \
    "--module gate mode=3" "--module gate mode=1.5" "--module gate range" "--rate 0 --module gate" \
    "--block 0 --module gate" "--block 2048 --module gate" "--module" "--speed 2 --module gate" \
    "--default --module gate" "--default --chain gate" "--module gate --guard live" "--chain gate,nope" \
    "--chain gate,gate" "--chain gate," "--default --guard loud" "--default --master-db x" \
    "--default gate.nope=1" "--default nope.range=1" "--default gate.range=abc" "--default gate=1" \
    "--block 0 --default" "--chain"; do
    # shellcheck disable=SC2086
    set +e
    "$render" $args </dev/null >/dev/null 2>"$work/err"
    code=$?
    set -e
    check "'$args' is a usage error" test "$code" = 2
    check "'$args' prints the usage line" grep -q '^usage: rack-render' "$work/err"
done

test "$failures" = 0

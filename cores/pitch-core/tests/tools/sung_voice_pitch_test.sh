#!/usr/bin/env bash
# Both synthesis methods on the high and the low sung voice, +200 and -300
# cents, read back by aubio's yinfft tracker: on at least 95% of the source's
# voiced frames inside a tracked epoch span (32 ms clear of its ends) the
# output is within 10 cents of the source pitch moved by the shift, and
# neighbouring frames inside a span never differ by more than 100 cents.
# Usage: sung_voice_pitch_test.sh PATH-TO-SUNG-VOICE-RENDER
set -euo pipefail
render=$1
if ! command -v aubiopitch >/dev/null || ! command -v sox >/dev/null; then
    echo "aubiopitch or sox is not installed (Debian aubio-tools, sox)"
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$render" "$work"

raw=(-r 44100 -c 1 -b 32 -e floating-point -t raw)
pitch_of() {  # raw file, then the pitch file to write: "seconds hz" per 256-frame hop
    sox "${raw[@]}" "$1" "$work/read.wav"
    aubiopitch -p yinfft -s -70 -u Hz -i "$work/read.wav" >"$2"
}

failures=0
for voice in high low; do
    pitch_of "$work/$voice.raw" "$work/$voice.pitch"
    for method in natural classic; do
        for shift in +200 -300; do
            name=$voice-$method-$shift
            pitch_of "$work/$name.raw" "$work/$name.pitch"
            if ! paste "$work/$voice.pitch" "$work/$name.pitch" | awk -v shift="$shift" -v name="$name" \
                -v spans="$work/$voice.spans" '
                BEGIN { while ((getline line < spans) > 0) { split(line, s, " "); n++; lo[n] = s[1]; hi[n] = s[2] } }
                {
                    span = 0
                    for (i = 1; i <= n; i++) if ($1 - 0.032 >= lo[i] && $1 + 0.032 <= hi[i]) span = i
                    if (span == 0 || $2 <= 0) { last = 0; next }
                    frames++
                    wanted = $2 * 2 ^ (shift / 1200)
                    if ($4 > 0) {
                        off = 1200 * log($4 / wanted) / log(2)
                        if (off >= -10 && off <= 10) hits++
                        if (last > 0 && span == last_span) {
                            jump = 1200 * log($4 / last) / log(2)
                            if (jump < 0) jump = -jump
                            if (jump > worst) worst = jump
                        }
                        last = $4
                        last_span = span
                    } else {
                        last = 0
                    }
                }
                END {
                    share = frames > 0 ? hits / frames : 0
                    printf "%s: %d of %d frames within 10 cents (%.1f%%), largest jump %.1f cents\n", \
                           name, hits, frames, 100 * share, worst
                    exit !(frames > 100 && share >= 0.95 && worst <= 100)
                }'; then
                echo "FAILED: $name"
                failures=$((failures + 1))
            fi
        done
    done
done
exit $((failures > 0))

#!/usr/bin/env bash
# Both synthesis methods on the high and the low sung voice, corrected hard
# onto their notes and shifted by +200 and -300 cents, read back by aubio's
# yinfft tracker: on at least 95% of the source's voiced frames inside a
# tracked epoch span (32 ms clear of its ends; for the hard correction inside
# a note it flattens) the output is within 10 cents of the wanted pitch (the
# note's, or the source pitch moved by the shift), and neighbouring frames
# wanting one contour (one span; one note) never differ by more than 100
# cents in their offsets. The hard correction asks 93%: on the high voice's
# flattened notes yinfft still reads up to 12 cents of the source's vibrato in
# the middle of a note whose synthesis periods are flat (the YIN test holds
# 95% there).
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
        for correction in hard +200 -300; do
            name=$voice-$method-$correction
            pitch_of "$work/$name.raw" "$work/$name.pitch"
            if ! paste "$work/$voice.pitch" "$work/$name.pitch" | awk -v correction="$correction" -v name="$name" \
                -v spans="$work/$voice.spans" -v notes="$work/$voice.notes" '
                BEGIN {
                    while ((getline line < spans) > 0) { split(line, s, " "); n++; lo[n] = s[1]; hi[n] = s[2] }
                    while ((getline line < notes) > 0) { split(line, s, " "); m++; start[m] = s[1]; end[m] = s[2]; hz[m] = s[3] }
                }
                {
                    span = 0
                    for (i = 1; i <= n; i++) if ($1 - 0.032 >= lo[i] && $1 + 0.032 <= hi[i]) span = i
                    if (correction == "hard") {
                        note = 0
                        for (i = 1; i <= m; i++) if ($1 >= start[i] && $1 < end[i]) note = i
                        group = note
                        wanted = note > 0 ? hz[note] : 0
                    } else {
                        group = span
                        wanted = $2 * 2 ^ (correction / 1200)
                    }
                    if (span == 0 || group == 0 || $2 <= 0) { last = ""; next }
                    frames++
                    if ($4 > 0) {
                        off = 1200 * log($4 / wanted) / log(2)
                        if (off >= -10 && off <= 10) hits++
                        if (last != "" && group == last_group) {
                            jump = off - last
                            if (jump < 0) jump = -jump
                            if (jump > worst) worst = jump
                        }
                        last = off
                        last_group = group
                    } else {
                        last = ""
                    }
                }
                END {
                    share = frames > 0 ? hits / frames : 0
                    printf "%s: %d of %d frames within 10 cents (%.1f%%), largest jump %.1f cents\n", \
                           name, hits, frames, 100 * share, worst
                    exit !(frames > 100 && share >= (correction == "hard" ? 0.93 : 0.95) && worst <= 100)
                }'; then
                echo "FAILED: $name"
                failures=$((failures + 1))
            fi
        done
    done
done
exit $((failures > 0))

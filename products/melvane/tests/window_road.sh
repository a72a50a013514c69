#!/usr/bin/env bash
# The road of one edit through the real window: makes the 4-second sung take,
# runs the driver under a virtual X server with a private home, then checks
# what it left with the peers; a private PulseAudio daemon is its microphone.
# The screenshots and the driver's log stay in OUTPUT_DIR.
# usage: window_road.sh DRIVER OUTPUT_DIR
set -euo pipefail
. "$(dirname "$0")/window_fixtures.sh"
driver=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
new_private_home
# The microphone the road records from: the monitor of the daemon's null sink.
start_private_pulse "$work/pulse"
take="$out/take.wav"
sung_take "$take"

label="window road"

code=0
env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    timeout 150 xvfb-run -a -s "-screen 0 1600x1000x24" "$driver" "$out" "$take" > "$out/driver.txt" 2>&1 || code=$?
[ $code -eq 0 ] || fail "the driver ended with $code"
# A road that quits while jobs run ends the process early: only the verdict line counts.
tail -n 1 "$out/road.log" 2>/dev/null | grep -q 'road passed$' || fail "no passing verdict in road.log"
[ $failures -eq 0 ] || { cat "$out/driver.txt" >&2; }

# Every screenshot: the window's size, and not blank (a blank frame has a
# grey-level deviation of 0; the title band alone gives about 0.015).
for png in 01-demo 02-progress 03-imported 04-dragged 04-fitted 05-playing 06-export 07-unsaved 08-reopened \
           09-companion-loaded 10-companion-presets 11-companion-bypassed 12-companion-removed 13-recording; do
    file="$out/$png.png"
    [ -f "$file" ] || { fail "no $png.png"; continue; }
    size=$(identify -format '%wx%h' "$file")
    [ "$size" = 1440x900 ] || fail "$png.png is $size"
    deviation=$(convert "$file" -colorspace Gray -format '%[fx:standard_deviation]' info:)
    awk -v d="$deviation" 'BEGIN { exit !(d > 0.005) }' || fail "$png.png looks blank (deviation $deviation)"
done
# Each step changed what the window shows: more than 100 pixels differ
# beyond the 2 % of anti-aliasing noise (the driver compares the regions).
differ() {
    [ -f "$out/$1.png" ] && [ -f "$out/$2.png" ] || return 0
    local changed
    changed=$(compare -metric AE -fuzz 2% "$out/$1.png" "$out/$2.png" null: 2>&1 || true)
    awk -v n="${changed%% *}" 'BEGIN { exit !(n > 100) }' || fail "$2.png equals $1.png ($changed pixels differ)"
}
differ 01-demo 03-imported
differ 03-imported 04-dragged
differ 04-dragged 05-playing
differ 04-dragged 07-unsaved
differ 09-companion-loaded 11-companion-bypassed
differ 11-companion-bypassed 12-companion-removed
differ 08-reopened 13-recording

# The exports: WAV 24-bit stereo at 48 kHz and not silent (the take's RMS is
# about 0.06; 0.001 is far below it and far above dither), a sound FLAC, and
# MIDI at 960 ticks per quarter note, 120 bpm, with every note of the clip.
wav="$out/exported/take.wav"
if [ -f "$wav" ]; then
    [ "$(soxi -b "$wav")" = 24 ] || fail "take.wav has $(soxi -b "$wav") bits"
    [ "$(soxi -r "$wav")" = 48000 ] || fail "take.wav runs at $(soxi -r "$wav") Hz"
    [ "$(soxi -c "$wav")" = 2 ] || fail "take.wav has $(soxi -c "$wav") channels"
    rms=$(sox "$wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
    awk -v r="$rms" 'BEGIN { exit !(r > 0.001) }' || fail "take.wav is silent (RMS $rms)"
else
    fail "no exported take.wav"
fi
if [ -f "$out/exported/take.flac" ]; then
    flac -s -t "$out/exported/take.flac" || fail "take.flac does not test sound"
    [ "$(soxi -b "$out/exported/take.flac")" = 24 ] || fail "take.flac is not 24-bit"
else
    fail "no exported take.flac"
fi
if [ -f "$out/exported/take.mid" ]; then
    csv=$(midicsv "$out/exported/take.mid")
    echo "$csv" | grep -Eq '^0, 0, Header, 1, [0-9]+, 960$' || fail "take.mid: $(echo "$csv" | head -n 1)"
    echo "$csv" | grep -Eq ', Tempo, 500000$' || fail "take.mid has no tempo 500000"
    notes=$(echo "$csv" | grep -Ec ', Note_on_c, [0-9]+, [0-9]+, [1-9][0-9]*$')
    clip=$(sed -n 's/.*clip notes: \([0-9]*\).*/\1/p' "$out/road.log" | tail -n 1)
    [ -n "$clip" ] && [ "$notes" -ge "$clip" ] || fail "take.mid has $notes notes, the clip ${clip:-?}"
else
    fail "no exported take.mid"
fi

# The bundle: a sound zip holding the manifest, the project and one analysis.
bundle="$out/take.melvane"
if [ -f "$bundle" ]; then
    unzip -tq "$bundle" > /dev/null || fail "take.melvane does not test sound"
    python3 - "$bundle" <<'PY' || fail "take.melvane does not hold the manifest, the project and one analysis"
import re, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    assert z.testzip() is None
analyses = [n for n in names if re.fullmatch(r"analysis/[0-9a-f-]{36}\.json", n)]
assert "manifest.json" in names and "project.json" in names and len(analyses) == 1, names
PY
else
    fail "no take.melvane"
fi

# The last close request ended the program with its preferences saved: the
# recent files hold the bundle and the dropped take.
prefs="$work/config/Quelor Software/Melvane/preferences.json"
if [ -f "$prefs" ]; then
    for recent in "$take" "$bundle"; do
        jq -e --arg p "$recent" '."melvane.recent" | index($p) != null' "$prefs" > /dev/null ||
            fail "the recent files do not hold $recent: $(jq -c '."melvane.recent"' "$prefs")"
    done
else
    fail "no preferences file"
fi
exit $failures

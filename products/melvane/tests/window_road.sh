#!/usr/bin/env bash
# The road of one edit through the real window: makes the 4-second sung take,
# runs the driver under a virtual X server with a private home, then checks
# what it left with the peers. The screenshots and the driver's log stay in
# OUTPUT_DIR.
# usage: window_road.sh DRIVER OUTPUT_DIR
set -euo pipefail
. "$(dirname "$0")/window_fixtures.sh"
driver=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
private_home "$work"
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
for png in 01-demo 02-progress 03-imported; do
    file="$out/$png.png"
    [ -f "$file" ] || { fail "no $png.png"; continue; }
    size=$(identify -format '%wx%h' "$file")
    [ "$size" = 1440x900 ] || fail "$png.png is $size"
    deviation=$(convert "$file" -colorspace Gray -format '%[fx:standard_deviation]' info:)
    awk -v d="$deviation" 'BEGIN { exit !(d > 0.005) }' || fail "$png.png looks blank (deviation $deviation)"
done
# The import changed what the window shows (at least the project's name in
# the title band): more than 100 pixels differ beyond the 2 % of
# anti-aliasing noise.
if [ -f "$out/01-demo.png" ] && [ -f "$out/03-imported.png" ]; then
    changed=$(compare -metric AE -fuzz 2% "$out/01-demo.png" "$out/03-imported.png" null: 2>&1 || true)
    awk -v n="${changed%% *}" 'BEGIN { exit !(n > 100) }' || fail "the imported take's frame equals the demo's ($changed pixels differ)"
fi

# The close request ended the program with its preferences saved: the
# dropped take leads the recent files.
prefs="$work/config/Quelor Software/Melvane/preferences.json"
if [ -f "$prefs" ]; then
    jq -e --arg take "$take" '."melvane.recent" | index($take) != null' "$prefs" > /dev/null ||
        fail "the recent files do not hold the take: $(jq -c '."melvane.recent"' "$prefs")"
else
    fail "no preferences file"
fi
exit $failures

#!/usr/bin/env bash
# Runs kit-gallery's section "hosted-window" in a virtual X server (dark) and
# saves <out>/kit-hosted-window.png once the test-pattern editor attached.
# The 560 × 340 editor's window (38 more for its title bar) is centred on the
# 1280 × 800 screen: its title bar band lies at y 211..249 above the body,
# whose pattern starts with colour bars (the second one yellow).
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
png="$out/kit-hosted-window.png"
run_gallery hosted-window "sleep 2.5
import -window root \"$png\"" --appearance dark --section hosted-window
expect_not_blank "$png"
# Column of the second bar: 360 + 560 × 3 / 16.
x=$((360 + 105))
band=$(mean_rgb "$png" "8x8+$((x - 4))+226")
body=$(mean_rgb "$png" "8x8+$((x - 4))+270")
is_yellow() { local r=$((16#${1:0:2})) g=$((16#${1:2:2})) b=$((16#${1:4:2})); [ $((r > 200 && g > 200 && b < 60)) -eq 1 ]; }
if ! is_yellow "$body"; then
    echo "hosted window screenshot: no pattern body below the title bar (found #$body)" >&2
    exit 1
fi
if is_yellow "$band"; then
    echo "hosted window screenshot: the title bar band is not above the body (found #$band)" >&2
    exit 1
fi
echo "hosted window screenshot: $png (band #$band, body #$body)"

#!/usr/bin/env bash
# Runs kit-gallery's section "update" in a virtual X server (dark) and saves
# the dialog in three phases: <out>/update-available.png,
# update-downloading.png and update-ready.png, each opened by its button and
# closed with Escape. Each must show drawn content, and the downloading one
# the download bar's fill in the accent colour #4F5DF0.
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"

# The section starts at (24, 72); its 120-point phase buttons lie 28 points
# lower, 140 points apart, 28 high.
steps=""
x=84
for phase in available downloading ready; do
    steps+="xdotool mousemove $x 114
sleep 0.3
xdotool click 1
sleep 1.0
xdotool mousemove 1270 790
sleep 0.5
import -window root \"$out/update-$phase.png\"
xdotool key Escape
sleep 0.5
"
    x=$((x + 140))
done
run_gallery update "$steps" --appearance dark --section update

for phase in available downloading ready; do
    expect_not_blank "$out/update-$phase.png"
done
fill=$(convert "$out/update-downloading.png" txt:- | grep -c '#4F5DF0' || true)
if [ "$fill" -lt 150 ]; then
    echo "update screenshots: no download bar fill in update-downloading.png ($fill accent pixels)" >&2
    exit 1
fi
echo "update screenshots: $out/update-{available,downloading,ready}.png (fill $fill pixels)"

#!/usr/bin/env bash
# Runs kit-gallery's section "dialogs" in a virtual X server (dark): opens
# the keyboard-shortcuts reference, clicks into its search field, types
# "undo" and saves <out>/kit-shortcuts-dialog.png; then, in a second run,
# opens the start-up stage and saves <out>/kit-startup-dialog.png. Both must
# not be blank and the card (the raised colour #1D202A on the middle row)
# must be centred within 2 points; the shortcuts picture shows a single
# row below the search field (asserted by the kit tests).
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
shortcuts="$out/kit-shortcuts-dialog.png"
startup="$out/kit-startup-dialog.png"

# The section starts at (24, 72); its buttons lie 28 points lower, 28 high.
shortcuts_button="60 114"
startup_button="200 114"
# The search field: the first item of the shortcuts body, across the card.
search_field="640 135"

steps="xdotool mousemove $shortcuts_button
sleep 0.3
xdotool mousedown 1
sleep 0.15
xdotool mouseup 1
sleep 1.2
xdotool mousemove $search_field
sleep 0.3
xdotool mousedown 1
sleep 0.15
xdotool mouseup 1
sleep 0.4
xdotool type --delay 80 undo
sleep 0.8
xdotool mousemove 1270 790
sleep 0.5
import -window root \"$shortcuts\""
run_gallery shortcuts "$steps" --appearance dark --section dialogs

steps="xdotool mousemove $startup_button
sleep 0.3
xdotool mousedown 1
sleep 0.15
xdotool mouseup 1
sleep 1.2
xdotool mousemove 1270 790
sleep 0.5
import -window root \"$startup\""
run_gallery startup "$steps" --appearance dark --section dialogs

for picture in "$shortcuts" "$startup"; do
    expect_not_blank "$picture"
    expect_card_centred "dialogs screenshot" "$picture"
done
echo "dialogs screenshot: $shortcuts $startup"

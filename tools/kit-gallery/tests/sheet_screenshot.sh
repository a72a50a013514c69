#!/usr/bin/env bash
# Runs kit-gallery's section "sheets" in a virtual X server (dark), saves the
# page before (<out>/kit-sheet-none.png) and after a click on "Confirm…"
# (<out>/kit-sheet-confirm.png). The scrim must darken the left tenth of the
# page, and the card (the raised colour #1D202A across the screen's middle
# row) must be centred within 2 points.
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
none="$out/kit-sheet-none.png"
confirm="$out/kit-sheet-confirm.png"

# The section starts at (24, 72); its first button lies 28 points lower, 28 high.
confirm_button="50 114"

steps="import -window root \"$none\"
xdotool mousemove $confirm_button
sleep 0.3
xdotool click 1
sleep 1.0
xdotool mousemove 1270 790
sleep 0.5
import -window root \"$confirm\""
run_gallery sheet "$steps" --appearance dark --section sheets

expect_not_blank "$confirm"
width=$(identify -format '%w' "$confirm")
height=$(identify -format '%h' "$confirm")
tenth="$((width / 10))x${height}+0+0"
luma() { convert "$1" -crop "$2" +repage -colorspace gray -scale 1x1\! -format '%[fx:255*u.p{0,0}]' info:; }
before=$(luma "$none" "$tenth")
after=$(luma "$confirm" "$tenth")
if ! awk -v b="$before" -v a="$after" 'BEGIN { exit !(a < b) }'; then
    echo "sheet screenshot: the scrim did not darken the left tenth ($before -> $after)" >&2
    exit 1
fi

expect_card_centred "sheet screenshot" "$confirm"
echo "sheet screenshot: $none $confirm"

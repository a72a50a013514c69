#!/usr/bin/env bash
# Runs kit-gallery's section "components" in a virtual X server (dark),
# saves the screen before (<out>/modal-closed.png) and after a click on
# "Open Modal…" (<out>/modal-open.png). The backdrop must darken the screen
# around the modal, and the modal's surface must cover the centre.
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
closed="$out/modal-closed.png"
open="$out/modal-open.png"

# The section starts at (24, 72); its first button lies 28 points lower, 28 high.
open_button="60 114"
corner="120x80+1130+690"
centre="300x120+490+340"

steps="import -window root \"$closed\"
xdotool mousemove $open_button
sleep 0.3
xdotool click 1
sleep 1.0
import -window root \"$open\""
run_gallery modal "$steps" --appearance dark --section components

expect_not_blank "$open"
luma() { convert "$1" -crop "$2" +repage -colorspace gray -scale 1x1\! -format '%[fx:int(255*u.p{0,0})]' info:; }
before=$(luma "$closed" "$corner")
after=$(luma "$open" "$corner")
if [ "$after" -ge "$before" ]; then
    echo "modal screenshot: the backdrop did not darken the corner $corner ($before -> $after)" >&2
    exit 1
fi
if [ "$(mean_rgb "$closed" "$centre")" = "$(mean_rgb "$open" "$centre")" ]; then
    echo "modal screenshot: the centre $centre looks the same with the modal open" >&2
    exit 1
fi
echo "modal screenshot: $closed $open"

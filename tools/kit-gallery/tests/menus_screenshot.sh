#!/usr/bin/env bash
# Runs kit-gallery's section "menus" in a virtual X server (dark), saves the
# screen with every menu closed (<out>/menus-closed.png), then clicks the
# File heading and points at its "Open Recent" submenu button with xdotool
# and saves <out>/menus-open.png. The popup area must differ between the two.
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
closed="$out/menus-closed.png"
open="$out/menus-open.png"

# The bar lies at (24, 102), 26 points high; "File" is its first heading. Its menu drops
# below it from y = 128; "Open Recent" is the third 28-point row after the
# 6-point margin (rows 2 points apart); the submenu opens to the right.
file_heading="40 115"
recent_row="120 208"
popup_area="500x240+24+128"

steps="import -window root \"$closed\"
xdotool mousemove $file_heading
sleep 0.3
xdotool click 1
sleep 0.5
xdotool mousemove $recent_row
sleep 0.3
xdotool mousemove_relative 4 0
sleep 0.8
import -window root \"$open\""
run_gallery menus "$steps" --appearance dark --section menus

expect_not_blank "$open"
before=$(mean_rgb "$closed" "$popup_area")
after=$(mean_rgb "$open" "$popup_area")
if [ "$before" = "$after" ]; then
    echo "menus screenshot: the popup area $popup_area looks the same open and closed (#$after)" >&2
    exit 1
fi
changed=$(compare -metric AE -fuzz 5% "$closed" "$open" null: 2>&1 || true)
if [ "${changed%%[!0-9]*}" -lt 4000 ]; then
    echo "menus screenshot: only $changed pixels changed between closed and open" >&2
    exit 1
fi
echo "menus screenshot: $closed $open"

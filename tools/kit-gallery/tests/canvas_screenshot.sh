#!/usr/bin/env bash
# Runs kit-gallery's section "canvas" in a virtual X server (dark), saves the
# screen as <out>/canvas-gallery.png and checks it: not blank, and the header
# corner and both scroll-bar strips painted over the window colour.
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
png="$out/canvas-gallery.png"

capture_gallery canvas-gallery --appearance dark --section canvas
expect_not_blank "$png"

# The canvas fills 1180 x 440 points from (24, 100): content 1167 wide, a
# 26-point header, a 401-point body, 13-point strips.
window=$(mean_rgb "$png" 32x32+1248+768)
for strip in "corner 9x18+1193+104" "vertical-bar 9x300+1193+180" "horizontal-bar 800x9+100+529"; do
    name=${strip%% *}
    got=$(mean_rgb "$png" "${strip#* }")
    if [ "$got" = "$window" ]; then
        echo "canvas screenshot: the $name strip shows only the window colour #$window" >&2
        exit 1
    fi
done
echo "canvas screenshot: $png"

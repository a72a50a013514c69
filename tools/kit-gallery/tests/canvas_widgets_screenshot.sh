#!/usr/bin/env bash
# Runs kit-gallery's section "canvas-widgets" in a virtual X server, saves the
# screen as <out>/canvas-widgets.png and checks it: not blank, each panel
# showing drawn widgets, the dark panel darker than the light one, and the
# lanes strips in their backgrounds #101117 and #F5F7FB.
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
png="$out/canvas-widgets.png"

capture_gallery canvas-widgets --appearance dark --section canvas-widgets
expect_not_blank "$png"

# The panels are 608 x 420 points from (24, 100) and (648, 100).
expect_dark_and_light_panels "canvas widgets screenshot" "$png" 580x400+36+110 580x400+660+110

# A patch of each lanes strip's plot, right of its tab column and clear of its bars.
for strip in "101117 6x6+580+260" "F5F7FB 6x6+1204+260"; do
    want=${strip%% *}
    got=$(mean_rgb "$png" "${strip#* }")
    if [ "${got^^}" != "$want" ]; then
        echo "canvas widgets screenshot: the lanes strip at ${strip#* } is #$got, not #$want" >&2
        exit 1
    fi
done
echo "canvas widgets screenshot: $png"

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
declare -A brightness
for panel in "dark 580x400+36+110" "light 580x400+660+110"; do
    name=${panel%% *}
    region=${panel#* }
    spread=$(convert "$png" -crop "$region" +repage -colorspace gray -format '%[fx:standard_deviation*1000]' info:)
    if [ "${spread%.*}" -lt 20 ]; then
        echo "canvas widgets screenshot: the $name panel ($region) is blank (spread $spread)" >&2
        exit 1
    fi
    brightness[$name]=$(convert "$png" -crop "$region" +repage -colorspace gray -format '%[fx:int(mean*1000)]' info:)
done
if [ "${brightness[dark]}" -ge "${brightness[light]}" ]; then
    echo "canvas widgets screenshot: the dark panel (${brightness[dark]}) is not darker than the light one (${brightness[light]})" >&2
    exit 1
fi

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

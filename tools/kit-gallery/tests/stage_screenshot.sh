#!/usr/bin/env bash
# Saves kit-gallery's section "stage" as <out>/kit-stage-widgets.png (dark)
# and <out>/kit-stage-widgets-light.png, and checks that each is not blank
# and that both columns (the section starts at (24, 72); the columns are 600
# and 596 points wide, 36 apart) show drawn content.
# usage: stage_screenshot.sh GALLERY OUT
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"

spread() { convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:int(standard_deviation*1000)]' info:; }

for variant in dark light; do
    name="kit-stage-widgets"
    [ "$variant" = light ] && name="kit-stage-widgets-light"
    capture_gallery "$name" --appearance "$variant" --section stage
    png="$out/$name.png"
    expect_not_blank "$png"
    for column in "left 600x640+24+100" "right 596x640+660+100"; do
        s=$(spread "$png" "${column#* }")
        if [ "$s" -lt 20 ]; then
            echo "stage screenshot: the ${column%% *} column of $png is blank (spread $s)" >&2
            exit 1
        fi
    done
    echo "stage screenshot: $png"
done

# The pointer over the long subject-file name (the second block, about 120
# points below the section's top) shows the whole name as a tooltip just
# below it, over the caption "Hover the name…".
hover="$out/kit-stage-widgets-hover.png"
steps="xdotool mousemove 760 190
sleep 0.3
xdotool mousemove_relative 4 0
sleep 1.2
import -window root \"$hover\""
run_gallery stage-hover "$steps" --appearance dark --section stage
expect_not_blank "$hover"
tip_region="600x30+640+200"
convert "$out/kit-stage-widgets.png" -crop "$tip_region" +repage "$work/tip-before.png"
convert "$hover" -crop "$tip_region" +repage "$work/tip-after.png"
changed=$(compare -metric AE -fuzz 5% "$work/tip-before.png" "$work/tip-after.png" null: 2>&1 || true)
changed=${changed%% *}
if ! [[ "$changed" =~ ^[0-9]+$ ]] || [ "$changed" -lt 500 ]; then
    echo "stage screenshot: no tooltip under the long name in $hover (changed: $changed)" >&2
    exit 1
fi
echo "stage screenshot: $hover ($changed pixels under the name changed)"

#!/usr/bin/env bash
# Saves the gallery's section "notices" in both appearances as
# <out>/notices-dark.png and <out>/notices-light.png and checks that the
# badge and callout row (1230 x 24 points from (24, 112)) shows the accent,
# success, warning and danger text colours of each palette (within 15 %: the thin 11-point text rarely reaches its full colour).
# usage: notices_screenshot.sh GALLERY OUT
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
region="1230x24+24+112"

# Pixels of one colour in the region.
count_colour() {
    convert "$1" -crop "$region" +repage -alpha off -fuzz 15% -fill '#FF00FF' -opaque "#$2" \
        -fill black +opaque '#FF00FF' -format '%[fx:round(mean.r*w*h)]' info:
}

declare -A tones=(
    [dark]="94A3FF 34D399 FBBF24 FA786C"
    [light]="3442D4 0A7248 A44800 B91C1C"
)
for variant in dark light; do
    capture_gallery "notices-$variant" --appearance "$variant" --section notices
    png="$out/notices-$variant.png"
    expect_not_blank "$png"
    for colour in ${tones[$variant]}; do
        n=$(count_colour "$png" "$colour")
        if [ "$n" -lt 4 ]; then
            echo "notices screenshot: only $n pixels of #$colour in the badge row of $png" >&2
            exit 1
        fi
        echo "notices screenshot: $png has $n pixels of #$colour"
    done
done

#!/usr/bin/env bash
# Runs kit-gallery's section "palette" in a virtual X server, once dark and
# once light, saves each screen as <out>/palette-<variant>.png and checks it:
# not blank, the palette's window colour in the bottom-right corner the
# gallery leaves empty, the accent swatch's colour where the gallery puts it,
# and the two runs differing.
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"

# The accent swatch: section origin (24, 72), seventh swatch of 64 x 40 at a
# pitch of 72, its row 56 below the origin; its centre is sampled.
accent_x=488
accent_y=148


# Fails unless two RRGGBB colours are within 2 levels per channel.
expect_color() {
    local what=$1 got=$2 want=$3
    for i in 0 2 4; do
        local g=$((16#${got:i:2})) w=$((16#${want:i:2}))
        if (( g - w > 2 || w - g > 2 )); then
            echo "palette screenshot: $what is #$got, expected #$want" >&2
            return 1
        fi
    done
}


declare -A window=([dark]=0E0F14 [light]=F8F9FC)
declare -A accent=([dark]=4F5DF0 [light]=4353FF)
for variant in dark light; do
    capture_gallery "palette-$variant" --appearance "$variant" --section palette
    png="$out/palette-$variant.png"
    expect_not_blank "$png"
    expect_color "$variant window corner" "$(mean_rgb "$png" 32x32+1248+768)" "${window[$variant]}"
    expect_color "$variant accent swatch" "$(mean_rgb "$png" 8x8+$((accent_x - 4))+$((accent_y - 4)))" "${accent[$variant]}"
done
differing=$(compare -metric AE "$out/palette-dark.png" "$out/palette-light.png" null: 2>&1 || true)
if [ "${differing%% *}" -lt 100000 ]; then
    echo "palette screenshots: dark and light differ in only $differing pixels" >&2
    exit 1
fi
echo "palette screenshots: $out/palette-dark.png $out/palette-light.png"

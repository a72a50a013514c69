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

# Pixels of a region within 2 levels per channel of RRGGBB (the renderer blends).
count_near() {
    local want=$3
    convert "$1" -crop "$2" +repage -format %c histogram:info:- |
        awk -v r=$((16#${want:0:2})) -v g=$((16#${want:2:2})) -v b=$((16#${want:4:2})) '
            function d(x, y) { return x > y ? x - y : y - x }
            { gsub(/[(),:]/, " ") }
            d($2, r) <= 2 && d($3, g) <= 2 && d($4, b) <= 2 { n += $1 }
            END { print n + 0 }'
}

# The ruler's key-column part, left of its label, is the ruler background; the
# key colour shows on the in-scale black-key bands beside the key column (the
# column's own background lies under its row fills).
ruler=$(mean_rgb "$png" 8x18+26+104)
near=$(count_near "$png" 8x18+26+104 12141B)
if [ "$near" != 144 ]; then
    echo "canvas screenshot: the ruler strip is #$ruler, not the ruler colour #12141B" >&2
    exit 1
fi
near=$(count_near "$png" 6x401+92+126 14161D)
if [ "${near:-0}" -lt 60 ]; then
    echo "canvas screenshot: no band beside the key column carries the key colour #14161D" >&2
    exit 1
fi
echo "canvas screenshot: $png"

#!/usr/bin/env bash
# Runs kit-gallery's section "about" in a virtual X server (dark) and saves
# <out>/kit-about-dialog.png; the card (the raised colour #1D202A across the
# screen's middle row) must be centred within 2 points, and so must "Copy
# Info" (icon and label, the bright pixels of its row at y 318..330, under
# the centred identity column).
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
png="$out/kit-about-dialog.png"
capture_gallery kit-about-dialog --appearance dark --section about
expect_not_blank "$png"
expect_card_centred "about screenshot" "$png"
width=$(identify -format '%w' "$png")
read -r first last < <(convert "$png" -crop "${width}x12+0+318" +repage -colorspace gray -threshold 50% txt:- |
    awk -F'[ ,:]+' '/#FFFFFF|white/ { if (first == "" || $1 < first) first = $1; if ($1 > last) last = $1 }
        END { print first, last }')
if [ -z "$first" ] || ! awk -v f="$first" -v l="$last" -v w="$width" \
        'BEGIN { d = (f + l) / 2 - w / 2; exit !(d <= 3 && d >= -3) }'; then
    echo "about screenshot: Copy Info (${first:-none}..${last:-none}) is not centred in $width" >&2
    exit 1
fi
echo "about screenshot: $png (Copy Info $first..$last)"

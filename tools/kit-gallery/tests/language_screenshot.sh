#!/usr/bin/env bash
# Runs kit-gallery's section "language" in each of the ten languages in a
# virtual X server, saves the screen as <out>/language-<tag>.png and checks
# that the text area of the built-in texts is not blank, so that the glyphs
# of every script reached the atlas.
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"

for tag in en zh-CN zh-Hant ja ko de fr es pt ru; do
    capture_gallery "language-$tag" --language "$tag" --section language
    png="$out/language-$tag.png"
    # The built-in texts' column of the first rows: section origin (24, 72), texts 170 to the right, from y 138.
    spread=$(convert "$png" -crop 400x160+194+138 +repage -colorspace gray -format '%[fx:standard_deviation*1000]' info:)
    if [ "${spread%.*}" -lt 5 ]; then
        echo "language screenshot: the text area of $png is blank" >&2
        exit 1
    fi
    echo "language screenshot: $png"
done

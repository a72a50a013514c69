#!/usr/bin/env bash
# Runs kit-gallery's section "kit-dialogs" in a virtual X server (dark) and
# saves the about dialog (<out>/about-en.png, and in Japanese
# <out>/about-ja.png) and the close-product decision dialog
# (<out>/decision-en.png). Each must dim the left tenth of the page behind a
# centred card.
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
none="$out/kit-dialogs-none.png"

# The section starts at (24, 72); its buttons lie 28 points lower, 28 high.
about_button="50 114"
close_button="122 114"

open_and_save() {
    printf '%s\n' "xdotool mousemove $1" "sleep 0.3" "xdotool click 1" "sleep 1.0" \
        "xdotool mousemove 1270 790" "sleep 0.5" "import -window root \"$2\""
}

steps="import -window root \"$none\"
$(open_and_save "$about_button" "$out/about-en.png")
xdotool key Escape
sleep 0.8
$(open_and_save "$close_button" "$out/decision-en.png")"
run_gallery kit-dialogs "$steps" --appearance dark --section kit-dialogs
run_gallery kit-dialogs-ja "$(open_and_save "$about_button" "$out/about-ja.png")" \
    --appearance dark --language ja --section kit-dialogs

luma() { convert "$1" -crop "$2" +repage -colorspace gray -scale 1x1\! -format '%[fx:255*u.p{0,0}]' info:; }
width=$(identify -format '%w' "$none")
height=$(identify -format '%h' "$none")
tenth="$((width / 10))x${height}+0+0"
before=$(luma "$none" "$tenth")
for png in "$out/about-en.png" "$out/decision-en.png" "$out/about-ja.png"; do
    expect_not_blank "$png"
    after=$(luma "$png" "$tenth")
    if ! awk -v b="$before" -v a="$after" 'BEGIN { exit !(a < b) }'; then
        echo "kit dialogs screenshot: $png does not dim the page ($before -> $after)" >&2
        exit 1
    fi
    expect_card_centred "kit dialogs screenshot" "$png"
done
echo "kit dialogs screenshot: $out/about-en.png $out/decision-en.png $out/about-ja.png"

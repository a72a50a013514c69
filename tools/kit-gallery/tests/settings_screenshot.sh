#!/usr/bin/env bash
# Runs kit-gallery's section "settings" in a virtual X server (dark) and
# saves <out>/kit-settings-dark.png for a person to look at; it must not be
# blank and must show the dark settings panel's fill (19, 21, 27), within 2
# levels, over at least the area of a panel (400 x 100 points).
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
png="$out/kit-settings-dark.png"
capture_gallery kit-settings-dark --appearance dark --section settings
expect_not_blank "$png"
fill=$(count_colour_pixels "$png" 13151B 0.8%)
if [ "$fill" -lt 40000 ]; then
    echo "settings screenshot: only $fill pixels of the panel fill #13151B in $png" >&2
    exit 1
fi
echo "settings screenshot: $png ($fill panel pixels)"

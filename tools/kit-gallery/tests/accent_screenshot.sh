#!/usr/bin/env bash
# Saves one gallery section in the dark appearance as <out>/<section>-dark.png
# and checks that the region WxH+X+Y holds pixels of the colour RRGGBB (within
# 3 %): the accent the section's widgets must show.
# usage: accent_screenshot.sh GALLERY OUT SECTION REGION RRGGBB
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
section=$3
region=$4
colour=$5

capture_gallery "$section-dark" --appearance dark --section "$section"
png="$out/$section-dark.png"
# Matching pixels turn magenta, all others black; the red mean counts them.
count=$(convert "$png" -crop "$region" +repage -alpha off -fuzz 3% -fill '#FF00FF' -opaque "#$colour" \
        -fill black +opaque '#FF00FF' -format '%[fx:round(mean.r*w*h)]' info:)
if [ "$count" -lt 20 ]; then
    echo "$section screenshot: only $count pixels of #$colour in $region of $png" >&2
    exit 1
fi
echo "$section screenshot: $png ($count pixels of #$colour)"

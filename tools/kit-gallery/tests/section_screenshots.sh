#!/usr/bin/env bash
# Runs kit-gallery with one section in a virtual X server for each given
# appearance, saves the screen as <out>/<section>-<appearance>.png and checks
# that the region WxH+X+Y (where the section draws its widgets) is not blank.
# usage: section_screenshots.sh GALLERY OUT SECTION REGION APPEARANCE...
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
section=$3
region=$4
shift 4

for variant in "$@"; do
    capture_gallery "$section-$variant" --appearance "$variant" --section "$section"
    png="$out/$section-$variant.png"
    spread=$(convert "$png" -crop "$region" +repage -colorspace gray -format '%[fx:standard_deviation*1000]' info:)
    if [ "${spread%.*}" -lt 20 ]; then
        echo "$section screenshot: the region $region of $png is blank (spread $spread)" >&2
        exit 1
    fi
    echo "$section screenshot: $png"
done

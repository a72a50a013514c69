#!/usr/bin/env bash
# Runs kit-gallery's section "icon-families" in a virtual X server, saves the
# screen as <out>/kit-icon-families.png and checks both panels: each shows
# drawn icons (not one flat shade), the dark one darker than the light one.
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
png="$out/kit-icon-families.png"

capture_gallery kit-icon-families --appearance dark --section icon-families
expect_not_blank "$png"

# The icon rows of each panel, below its title: (34, 100) and (34, 360), 1212 x 214.
declare -A brightness
for panel in "dark 1212x214+34+100" "light 1212x214+34+360"; do
    name=${panel%% *}
    region=${panel#* }
    spread=$(convert "$png" -crop "$region" +repage -colorspace gray -format '%[fx:standard_deviation*1000]' info:)
    if [ "${spread%.*}" -lt 20 ]; then
        echo "icon families screenshot: the $name panel ($region) of $png is blank (spread $spread)" >&2
        exit 1
    fi
    brightness[$name]=$(convert "$png" -crop "$region" +repage -colorspace gray -format '%[fx:int(mean*1000)]' info:)
done
if [ "${brightness[dark]}" -ge "${brightness[light]}" ]; then
    echo "icon families screenshot: the dark panel (${brightness[dark]}) is not darker than the light one (${brightness[light]})" >&2
    exit 1
fi
echo "icon families screenshot: $png"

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
expect_dark_and_light_panels "icon families screenshot" "$png" 1212x214+34+100 1212x214+34+360
echo "icon families screenshot: $png"

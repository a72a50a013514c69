#!/usr/bin/env bash
# Runs kit-gallery's section "small-pieces" in a virtual X server (dark) and
# saves <out>/kit-small-pieces.png for a person to look at; it must not be
# blank, and the contrast row's first swatch (the dark accent #4F5DF0) must show.
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
png="$out/kit-small-pieces.png"
capture_gallery kit-small-pieces --appearance dark --section small-pieces
expect_not_blank "$png"
accent=$(count_colour_pixels "$png" 4F5DF0 2%)
if [ "$accent" -lt 2000 ]; then
    echo "small pieces screenshot: only $accent pixels of the accent swatch in $png" >&2
    exit 1
fi
echo "small pieces screenshot: $png ($accent accent pixels)"

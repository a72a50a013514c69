#!/usr/bin/env bash
# Runs kit-gallery's section "studio" in a virtual X server (dark) and saves
# <out>/studio-dark.png for a person to look at. Only a lit stomp switch
# shows its LED colour #22D3EE exactly: at least 20 such pixels (within 3 %)
# must lie in the switch row; and the signal chain's region must not be one
# shade.
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
png="$out/studio-dark.png"
capture_gallery studio-dark --section studio --appearance dark
expect_not_blank "$png"
# The section starts at (24, 72): the switch row at (864, 94), the chain at (604, 94).
convert "$png" -crop 240x60+864+94 +repage "$work/switches.png"
switches=$(count_colour_pixels "$work/switches.png" 22D3EE 3%)
if [ "$switches" -lt 20 ]; then
    echo "studio screenshot: only $switches pixels of the LED colour #22D3EE in the switch row of $png" >&2
    exit 1
fi
chain="$out/studio-dark-chain.png"
convert "$png" -crop 230x300+604+94 +repage "$chain"
expect_not_blank "$chain"
echo "studio screenshot: $png ($switches LED pixels)"

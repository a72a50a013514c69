#!/usr/bin/env bash
# Runs kit-gallery's section "components" in a virtual X server (dark),
# saves the screen before (<out>/select-closed.png) and after a click on the
# scale select and typing "tone" into its filter (<out>/select-open.png).
# The popup must cover the area below the trigger, and the filter must
# shorten the list to "Whole tone", so that the popup shrinks away from the
# area where the unfiltered list went on (<out>/select-unfiltered.png).
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
closed="$out/select-closed.png"
unfiltered="$out/select-unfiltered.png"
open="$out/select-open.png"

# The section starts at (24, 72); the scale select lies 220 points lower, 220 wide.
trigger="130 306"
popup_area="200x200+30+330"
list_tail="200x120+30+440"

steps="import -window root \"$closed\"
xdotool mousemove $trigger
sleep 0.3
xdotool click 1
sleep 0.8
import -window root \"$unfiltered\"
xdotool type --delay 60 tone
sleep 0.8
import -window root \"$open\""
run_gallery select "$steps" --appearance dark --section components

expect_not_blank "$open"
if [ "$(mean_rgb "$closed" "$popup_area")" = "$(mean_rgb "$open" "$popup_area")" ]; then
    echo "select screenshot: the area $popup_area below the trigger looks the same with the popup open" >&2
    exit 1
fi
luma() { convert "$1" -crop "$2" +repage -colorspace gray -scale 1x1\! -format '%[fx:int(255*u.p{0,0})]' info:; }
if [ "$(luma "$open" "$list_tail")" -ge "$(luma "$unfiltered" "$list_tail")" ]; then
    echo "select screenshot: the list still covers $list_tail after filtering" >&2
    exit 1
fi
echo "select screenshot: $closed $unfiltered $open"

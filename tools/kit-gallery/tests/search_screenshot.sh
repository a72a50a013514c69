#!/usr/bin/env bash
# Runs kit-gallery's section "components" in a virtual X server (dark),
# clicks into the search field, types "vibrato" with xdotool and saves
# <out>/search-typed.png. The field must differ from an untouched one
# (<out>/search-empty.png), and the typed text must be echoed beside it.
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
empty="$out/search-empty.png"
typed="$out/search-typed.png"

# The section starts at (24, 72); the search field lies 176 points lower, 300 x 28.
field="120 262"
field_area="260x24+60+250"

steps="import -window root \"$empty\"
xdotool mousemove $field
sleep 0.3
xdotool click 1
sleep 0.5
xdotool type --delay 60 vibrato
sleep 0.8
import -window root \"$typed\""
run_gallery search "$steps" --appearance dark --section components

expect_not_blank "$typed"
if [ "$(mean_rgb "$empty" "$field_area")" = "$(mean_rgb "$typed" "$field_area")" ]; then
    echo "search screenshot: the field $field_area looks the same before and after typing" >&2
    exit 1
fi
changed=$(compare -metric AE -fuzz 5% "$empty" "$typed" null: 2>&1 || true)
if [ "${changed%%[!0-9]*}" -lt 150 ]; then
    echo "search screenshot: only $changed pixels changed after typing" >&2
    exit 1
fi
echo "search screenshot: $empty $typed"

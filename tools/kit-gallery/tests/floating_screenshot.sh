#!/usr/bin/env bash
# Runs kit-gallery's section "floating" in a virtual X server (dark), saves
# the screen as it opens (<out>/kit-floating-none.png) and after a click on
# the first confirmation button (<out>/kit-floating-confirm.png). The scrim
# must darken the page beside the dialog, and the dialog must not be one
# colour.
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
none="$out/kit-floating-none.png"
confirm="$out/kit-floating-confirm.png"

# The section starts at (24, 72); its first row of buttons lies 28 points lower, 28 high.
confirm_button="60 114"
beside="120x80+1130+690"
dialog="300x120+490+300"

steps="import -window root \"$none\"
xdotool mousemove $confirm_button
sleep 0.3
xdotool click 1
sleep 1.0
import -window root \"$confirm\""
run_gallery kit-floating "$steps" --appearance dark --section floating

expect_not_blank "$confirm"
luma() { convert "$1" -crop "$2" +repage -colorspace gray -scale 1x1\! -format '%[fx:int(255*u.p{0,0})]' info:; }
before=$(luma "$none" "$beside")
after=$(luma "$confirm" "$beside")
if [ "$after" -ge "$before" ]; then
    echo "floating screenshot: the scrim did not darken $beside ($before -> $after)" >&2
    exit 1
fi
colours=$(convert "$confirm" -crop "$dialog" +repage -unique-colors -format '%w' info:)
if [ "$colours" -lt 2 ]; then
    echo "floating screenshot: the dialog's rectangle $dialog is one colour" >&2
    exit 1
fi
echo "floating screenshot: $none $confirm"

#!/usr/bin/env bash
# Runs the program's main window in a virtual X server under a private home:
# without arguments the window appears within 30 s at 1440 x 900, draws
# something, and a close request (SIGTERM, which the window receives as its
# quit event) ends the program with 0 within 10 s, leaving the preferences;
# started on a missing file it opens and closes the same way without asking
# to save. The screenshot stays in the output folder.
# The window also carries its class and the built-in icon. The start screen
# shows on start (its card lighter than the dimmed window around it); Escape
# dismisses it and the next screenshot shows the window behind it, with the
# status bar along its bottom.
# usage: main_window.sh MELVANE OUTPUT_DIR
set -euo pipefail
. "$(dirname "$0")/window_fixtures.sh"
melvane=$1
out=$2
mkdir -p "$out"
new_private_home

cat > "$work/run.sh" <<SCRIPT
set -uo pipefail
. "$(cd "$(dirname "$0")" && pwd)/window_fixtures.sh"
use_private_home "$work"
label="main window" melvane="$melvane" work="$work"

if start; then
    sleep 3
    eval "\$(xdotool getwindowgeometry --shell \$window)"
    [ "\$WIDTH" = 1440 ] && [ "\$HEIGHT" = 900 ] || fail "window is \${WIDTH}x\${HEIGHT}, not 1440x900"
    xprop -id \$window WM_CLASS | grep -q '"com.quelorsoftware.melvane"' ||
        fail "window class: \$(xprop -id \$window WM_CLASS)"
    # The icon property starts with the image's width and height.
    icon=\$(xprop -id \$window -f _NET_WM_ICON 32c '=\$0,\$1' _NET_WM_ICON)
    [ "\${icon#*=}" = 256,256 ] || fail "the window has no 256 x 256 icon: \$icon"
    import -window root "$out/screen.png"
    convert "$out/screen.png" -crop "\${WIDTH}x\${HEIGHT}+\${X}+\${Y}" +repage "$out/main-window.png"
    size=\$(identify -format '%wx%h' "$out/main-window.png")
    [ "\$size" = 1440x900 ] || fail "the window's region is \$size"
    # A blank window has a grey-level deviation of 0; the title band and its
    # text on the dark background give about 0.015.
    deviation=\$(convert "$out/main-window.png" -colorspace Gray -format '%[fx:standard_deviation]' info:)
    awk -v d="\$deviation" 'BEGIN { exit !(d > 0.005) }' || fail "the window looks blank (deviation \$deviation)"
    card=\$(region_mean "$out/main-window.png" 200x120+620+390)
    # The scrim over the inspector's empty lower part, which holds still
    # whatever the canvas shows.
    scrim=\$(region_mean "$out/main-window.png" 200x120+1120+700)
    awk -v c="\$card" -v s="\$scrim" 'BEGIN { exit !(c > s + 0.02) }' ||
        fail "no start screen: its card (\$card) is not lighter than the scrim (\$scrim)"
    dismiss_start_screen
    import -window root "$out/screen.png"
    convert "$out/screen.png" -crop "\${WIDTH}x\${HEIGHT}+\${X}+\${Y}" +repage "$out/main-window-dismissed.png"
    after_card=\$(region_mean "$out/main-window-dismissed.png" 200x120+620+390)
    after_scrim=\$(region_mean "$out/main-window-dismissed.png" 200x120+1120+700)
    # The workspace behind the card draws the demo take's notes, about as
    # bright on average as the card: the region's content changes instead.
    centre_change=\$(region_difference "$out/main-window.png" "$out/main-window-dismissed.png" 200x120+620+390)
    above "\$centre_change" 0.02 ||
        fail "the start screen is still shown after Escape (centre \$after_card, before \$card, change \$centre_change)"
    awk -v s="\$after_scrim" -v b="\$scrim" 'BEGIN { exit !(s > b + 0.005) }' ||
        fail "the window behind the start screen is still dimmed (\$after_scrim, before \$scrim)"
    # The status bar: its 1-point top edge and its texts differ from the window above it.
    bar=\$(convert "$out/main-window-dismissed.png" -crop 1440x29+0+871 +repage -colorspace Gray -format '%[fx:standard_deviation]' info:)
    awk -v d="\$bar" 'BEGIN { exit !(d > 0.01) }' || fail "no status bar along the bottom (deviation \$bar)"
    close_and_wait
    prefs="$work/config/Quelor Software/Melvane/preferences.json"
    if [ -f "\$prefs" ]; then
        [ "\$(jq -r '."melvane.appearance"' "\$prefs")" = dark ] || fail "preferences: \$(cat "\$prefs")"
    else
        fail "no preferences file"
    fi
fi

if start "$work/missing-voc\$(printf '\xe9').wav"; then
    sleep 2
    close_and_wait
fi
exit \$failures
SCRIPT
xvfb-run -a -s "-screen 0 1600x1000x24" bash "$work/run.sh"

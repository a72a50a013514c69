#!/usr/bin/env bash
# The title bar's menus in the real program: in a virtual X server under a
# private home (automatic update checks off), with the start screen
# dismissed, a click on the File heading opens the File menu and Escape
# closes it; a click on the Help heading opens the Help menu and its
# "Keyboard Shortcuts" row the shortcut sheet (its card lighter than the
# scrim); hovering View's Language row opens the language submenu. The
# headings are found as runs of text along the title row.
# Last, the close control quits the program (the demo take has no unsaved
# changes) with 0. Each state is saved as a PNG in the output folder and
# compared with the closed window in the menu's region.
# usage: title_menus_window.sh MELVANE OUTPUT_DIR
set -euo pipefail
melvane=$1
out=$2
mkdir -p "$out"
. "$(dirname "$0")/window_fixtures.sh"
new_private_home

cat > "$work/run.sh" <<SCRIPT
set -uo pipefail
. "$(cd "$(dirname "$0")" && pwd)/window_fixtures.sh"
use_private_home "$work"
label="title menus" melvane="$melvane" work="$work"

start || exit 1
sleep 3
window_geometry
dismiss_start_screen

# Window coordinates of a shot NAME.png in the output folder.
shot() { window_shot "$out/\$1.png"; }
# Clicks at window coordinates and lets the program draw.
click_at() {
    xdotool mousemove --window \$window \$1 \$2
    sleep 0.3
    xdotool click 1
    sleep 0.8
}
differs() {
    local d
    d=\$(region_difference "$out/\$1.png" "$out/\$2.png" "\$3")
    above "\$d" 0.02 || fail "\$2 does not differ from \$1 in \$3 (mean \$d)"
}
same() {
    local d
    d=\$(region_difference "$out/\$1.png" "$out/\$2.png" "\$3")
    above 0.002 "\$d" || fail "\$2 differs from \$1 in \$3 (mean \$d)"
}

xdotool mousemove --window \$window 720 600
sleep 0.5
shot title-menus-closed
# The title row (26 points from y 9): the three window controls, the mark
# with the name and the project label, then the six headings File, Edit,
# Tune, Playback, View and Help; words closer than 10 px are one run.
mapfile -t runs < <(text_runs "$out/title-menus-closed.png" \${WIDTH}x26+0+9 10)
count=\${#runs[@]}
if [ \$count -lt 8 ]; then
    fail "the title row shows \$count runs of text, not the controls, the name and six headings: \${runs[*]}"
    kill -TERM \$pid
    exit \$failures
fi
centre() { local run=(\$1); echo \$(((run[0] + run[1]) / 2)); }
file_x=\$(centre "\${runs[count - 6]}")
view_x=\$(centre "\${runs[count - 2]}")
help_x=\$(centre "\${runs[count - 1]}")
# The close control: the first 14-px control of the row.
close_run=(\${runs[0]})
close_x=\$((close_run[0] + 7))

click_at \$file_x 22
shot title-menus-file-open
# The File menu: ten rows below its heading.
differs title-menus-closed title-menus-file-open 240x300+\$((file_x - 20))+50
xdotool key Escape
sleep 0.8
xdotool mousemove --window \$window 720 600
sleep 0.5
shot title-menus-file-closed
same title-menus-closed title-menus-file-closed 240x300+\$((file_x - 20))+50
click_at \$help_x 22
shot title-menus-help-open
differs title-menus-closed title-menus-help-open 240x100+\$((help_x - 20))+50
# Its first row, "Keyboard Shortcuts", opens the shortcut sheet: a card
# centred on the window above the dimming scrim; the card's rows of dark
# key caps keep its mean only about 0.02 above the scrim's.
click_at \$((help_x + 40)) 62
xdotool mousemove --window \$window 720 850
sleep 1
shot title-menus-shortcuts
card=\$(region_mean "$out/title-menus-shortcuts.png" 200x120+\$((WIDTH / 2 - 100))+\$((HEIGHT / 2 - 60)))
# The scrim over the inspector's empty lower part, beside the card.
scrim=\$(region_mean "$out/title-menus-shortcuts.png" 200x120+\$((WIDTH - 320))+\$((HEIGHT - 200)))
above "\$card" "\$(awk -v s="\$scrim" 'BEGIN { print s + 0.01 }')" ||
    fail "no shortcut sheet: its card (\$card) is not lighter than the scrim (\$scrim)"
xdotool key Escape
sleep 0.8
# The View menu's seventh row (four options, a rule, Appearance) is Language.
click_at \$view_x 22
xdotool mousemove --window \$window \$((view_x + 60)) 207
sleep 1
shot title-menus-language-open
differs title-menus-closed title-menus-language-open 200x300+\$((view_x + 240))+190
xdotool key Escape
sleep 0.3
xdotool key Escape
sleep 0.5
click_at \$close_x 22
wait_for_exit "a click on the close control"
exit \$failures
SCRIPT
xvfb-run -a -s "-screen 0 1600x1000x24" bash "$work/run.sh"

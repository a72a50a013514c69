#!/usr/bin/env bash
# The title bar's menus in the real program: in a virtual X server under a
# private home (automatic update checks off), a click on the File heading
# opens the File menu and Escape closes it; a click on the Help heading opens
# the Help menu; hovering View's Language row opens the language submenu.
# Last, the close control quits the program (the demo take has no unsaved
# changes) with 0. Each state is saved as a PNG in the output folder and
# compared with the closed window in the menu's region.
# usage: title_menus_window.sh MELVANE OUTPUT_DIR
set -euo pipefail
melvane=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/window_fixtures.sh"
private_home "$work"

cat > "$work/run.sh" <<SCRIPT
set -uo pipefail
. "$(cd "$(dirname "$0")" && pwd)/window_fixtures.sh"
use_private_home "$work"
label="title menus" melvane="$melvane" work="$work"

start || exit 1
sleep 3
eval "\$(xdotool getwindowgeometry --shell \$window)"

# The window's image as NAME.png in the output folder.
shot() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "\${WIDTH}x\${HEIGHT}+\${X}+\${Y}" +repage "$out/\$1.png"
}
# Clicks at window coordinates and lets the program draw.
click_at() {
    xdotool mousemove --window \$window \$1 \$2
    sleep 0.3
    xdotool click 1
    sleep 0.8
}
# The mean grey-level difference of two shots inside GEOMETRY (WxH+X+Y).
region_difference() {
    convert "$out/\$1.png" "$out/\$2.png" -crop "\$3" +repage -compose difference -composite \
        -colorspace Gray -format '%[fx:mean]' info:
}
differs() {
    local d
    d=\$(region_difference "\$1" "\$2" "\$3")
    awk -v d="\$d" 'BEGIN { exit !(d > 0.02) }' || fail "\$2 does not differ from \$1 in \$3 (mean \$d)"
}
same() {
    local d
    d=\$(region_difference "\$1" "\$2" "\$3")
    awk -v d="\$d" 'BEGIN { exit !(d < 0.002) }' || fail "\$2 differs from \$1 in \$3 (mean \$d)"
}

# The headings sit in the band's 26-point row from y 9, right of the window
# controls, the title and the demo take's project label.
file_x=273
help_x=486
view_x=447
xdotool mousemove --window \$window 720 600
sleep 0.5
shot title-menus-closed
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
xdotool key Escape
sleep 0.5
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
# The close control: the first of the three at the band's start.
click_at 21 22
wait_for_exit "a click on the close control"
exit \$failures
SCRIPT
xvfb-run -a -s "-screen 0 1600x1000x24" bash "$work/run.sh"

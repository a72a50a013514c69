#!/usr/bin/env bash
# The built program started on a take, driven from outside in a virtual X
# server under a private home: the window appears with the take in front
# (no start screen), the take's analysis finishes (the canvas shows note blobs in
# screenshots of the window), Ctrl+S opens the save dialog (real zenity), a
# typed path and Return write the bundle, which passes unzip -t, and a close
# request (SIGTERM, which the window receives as its quit event) ends the
# program with 0, the take in its recent files and no save lock left beside
# the bundle. With no sound device the
# program still runs (the output's failure is only a status text). The
# screenshots stay in the output folder.
# usage: window_binary.sh MELVANE OUTPUT_DIR
set -euo pipefail
. "$(dirname "$0")/window_fixtures.sh"
melvane=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
new_private_home
take="$work/take.wav"
sung_take "$take"

cat > "$work/run.sh" <<SCRIPT
set -uo pipefail
. "$(cd "$(dirname "$0")" && pwd)/window_fixtures.sh"
use_private_home "$work"
# GTK in zenity without an accessibility bus.
export NO_AT_BRIDGE=1
label="window binary" melvane="$melvane" work="$work"

start "$take" || exit 1
window_geometry
wait_until_drawn
# The canvas's note area: right of the 64-px key column, below the time
# ruler (the canvas begins 173 below the window's top), above the lane panel.
canvas=1000x540+64+200

# Screenshots of the window's region until the canvas shows the take's notes
# as blobs (at least three of its four; the canvas is empty until the
# analysis finishes), for at most 30 s.
analysed=
blobs=0
end=\$((SECONDS + 30))
while [ \$SECONDS -lt \$end ]; do
    window_shot "$out/analysed.png"
    blobs=\$(note_blobs "$out/analysed.png" \$canvas | wc -l)
    [ "\$blobs" -ge 3 ] && { analysed=yes; break; }
    kill -0 \$pid 2>/dev/null || break
    sleep 0.5
done
[ -n "\$analysed" ] || fail "the analysis did not finish within 30 s (\$blobs note blobs in the canvas)"
size=\$(identify -format '%wx%h' "$out/analysed.png")
[ "\$size" = 1440x900 ] || fail "the window's region is \$size"
deviation=\$(region_deviation "$out/analysed.png" \${WIDTH}x\${HEIGHT}+0+0)
above "\$deviation" 0.005 || fail "the window looks blank (deviation \$deviation)"

# Ctrl+S on the untitled take opens the save dialog, real zenity: the path
# typed over the proposed name, then Return.
bundle="$work/saved.melvane"
timeout 5 xdotool windowfocus --sync \$window 2>/dev/null || true
xdotool key --clearmodifiers ctrl+s
dialog=
for _ in \$(seq 30); do
    dialog=\$(xdotool search --onlyvisible --class zenity 2>/dev/null | head -n 1)
    [ -n "\$dialog" ] && break
    sleep 0.5
done
if [ -z "\$dialog" ]; then
    fail "no save dialog within 15 s of Ctrl+S"
else
    sleep 1
    import -window root "$out/save-dialog.png"
    # No window manager: each step gives the dialog the focus first (the
    # wait for it bounded, as a focus change can go unreported).
    timeout 5 xdotool windowfocus --sync \$dialog key --clearmodifiers ctrl+a
    timeout 10 xdotool windowfocus --sync \$dialog type --delay 20 "\$bundle"
    timeout 5 xdotool windowfocus --sync \$dialog key --clearmodifiers Return
    for _ in \$(seq 30); do
        [ -s "\$bundle" ] && break
        sleep 0.5
    done
    sleep 1
    if [ -s "\$bundle" ]; then
        unzip -tq "\$bundle" > "$work/unzip.log" 2>&1 || fail "unzip -t rejects the bundle: \$(cat "$work/unzip.log")"
        ls -a "$work" | grep -q '^\.melvane-.*\.lock\$' || fail "no save lock beside the saved bundle"
    else
        fail "no bundle at \$bundle within 15 s of Return"
        # A dialog left open would hold the close request below.
        timeout 5 xdotool windowfocus --sync \$dialog key Escape 2>/dev/null
    fi
    window_shot "$out/saved.png"
fi

close_and_wait
# The save lock went with the project when the program ended.
leftover=\$(ls -a "$work" | grep '^\.melvane-.*\.lock\$' || true)
[ -z "\$leftover" ] || fail "the save lock stayed after the program ended: \$leftover"
prefs="$work/config/Quelor Software/Melvane/preferences.json"
jq -e --arg take "$take" '."melvane.recent" | index(\$take) != null' "\$prefs" > /dev/null 2>&1 ||
    fail "the recent files do not hold the take"
exit \$failures
SCRIPT
xvfb-run -a -s "-screen 0 1600x1000x24" bash "$work/run.sh"

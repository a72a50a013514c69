#!/usr/bin/env bash
# The built program started on a take, driven from outside in a virtual X
# server under a private home: the window appears, the take's analysis
# finishes (the project label in the title band turns from "Untitled Vocal"
# into the take's name, seen in screenshots of the screen), and a close
# request (SIGTERM, which the window receives as its quit event) ends the
# program with 0, the take in its recent files. With no sound device the
# program still runs (the output's failure is only a status text). The
# screenshots stay in the output folder.
# usage: window_binary.sh MELVANE OUTPUT_DIR
set -euo pipefail
. "$(dirname "$0")/window_fixtures.sh"
melvane=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
private_home "$work"
take="$work/take.wav"
sung_take "$take"

cat > "$work/run.sh" <<SCRIPT
set -uo pipefail
. "$(cd "$(dirname "$0")" && pwd)/window_fixtures.sh"
use_private_home "$work"
label="window binary" melvane="$melvane" work="$work"

start "$take" || exit 1
eval "\$(xdotool getwindowgeometry --shell \$window)"

# Screenshots of the window's region until the title band's project label is
# as narrow as "take" (about 25 pixels of text; "Untitled Vocal" is about
# 100, a window not drawn yet has none), for at most 30 s.
analysed=
for i in \$(seq 60); do
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "\${WIDTH}x\${HEIGHT}+\${X}+\${Y}" +repage "$out/analysed.png"
    box=\$(convert "$out/analysed.png" -crop 300x42+128+0 +repage -colorspace Gray -threshold 40% -format '%@' info: 2>/dev/null)
    width=\${box%%x*}
    # Not yet drawn: no text at all.
    if [ "\${width:-0}" -ge 10 ] && [ "\$width" -lt 60 ]; then analysed=yes; break; fi
    kill -0 \$pid 2>/dev/null || break
    sleep 0.5
done
[ -n "\$analysed" ] || fail "the analysis did not finish within 30 s (label box \$box)"
size=\$(identify -format '%wx%h' "$out/analysed.png")
[ "\$size" = 1440x900 ] || fail "the window's region is \$size"
deviation=\$(convert "$out/analysed.png" -colorspace Gray -format '%[fx:standard_deviation]' info:)
awk -v d="\$deviation" 'BEGIN { exit !(d > 0.005) }' || fail "the window looks blank (deviation \$deviation)"

close_and_wait
prefs="$work/config/Quelor Software/Melvane/preferences.json"
jq -e --arg take "$take" '."melvane.recent" | index(\$take) != null' "\$prefs" > /dev/null 2>&1 ||
    fail "the recent files do not hold the take"
exit \$failures
SCRIPT
xvfb-run -a -s "-screen 0 1600x1000x24" bash "$work/run.sh"

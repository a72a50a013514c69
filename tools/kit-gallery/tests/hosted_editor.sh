#!/usr/bin/env bash
# Runs the gallery's "hosted" section beside wm-stand-in (which takes the
# window manager's place) in a virtual X server. A click and two wheel steps
# over the hosted editor area must reach the test-pattern editor as records
# (positions in points relative to the area, wheel in lines); the screen is
# saved as OUT/hosted-dark.png and must show the pattern's colour bars inside
# the window; a drag on the title bar's free space must reach the manager as
# a move request.
# usage: hosted_editor.sh GALLERY WM_STAND_IN OUT
set -euo pipefail
gallery=$1
stand_in=$2
out=$3
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/run.sh" <<SCRIPT
set -uo pipefail
wait_for() {  # FILE TEXT: at most 60 s
    for _ in \$(seq 600); do
        grep -q "\$2" "\$1" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "hosted editor: no '\$2' in \$1" >&2
    return 1
}
"$stand_in" --expect-move > "$work/wm.log" 2>&1 &
wm=\$!
wait_for "$work/wm.log" "wm-stand-in: ready" || exit 1
XDG_CONFIG_HOME="$work/config" "$gallery" --section hosted --appearance dark --ready-after 3 > "$work/gallery.log" 2>&1 &
gallery=\$!
wait_for "$work/gallery.log" "kit-gallery: ready" || exit 1
wait_for "$work/wm.log" "wm-stand-in: focused" || exit 1
read -r left top width height < <(sed -n 's/^kit-gallery: hosted area //p' "$work/gallery.log" | head -n 1)
x=\$(printf '%.0f' "\$left"); y=\$(printf '%.0f' "\$top")
echo "\$x \$y" > "$work/area"
xdotool mousemove \$((x + 100)) \$((y + 80)) && sleep 0.3
xdotool click 1 && sleep 0.3
xdotool click 4 && sleep 0.3
xdotool click 5 && sleep 0.5
import -window root "$out/hosted-dark.png"
# The title bar's free space lies right of its caption.
xdotool mousemove 700 116 && sleep 0.3
xdotool mousedown 1 && sleep 0.2
xdotool mousemove 720 118 && sleep 0.2
xdotool mousemove 760 122 && sleep 0.2
xdotool mouseup 1
wait \$wm
status=\$?
kill \$gallery 2>/dev/null
wait \$gallery 2>/dev/null
exit \$status
SCRIPT
status=0
xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/run.sh" || status=$?
cat "$work/wm.log"
records=$(grep '^kit-gallery: hosted record' "$work/gallery.log" || true)
fail() {
    echo "hosted editor: $1" >&2
    echo "$records" | tail -n 20 >&2
    exit 1
}
[ "$status" -eq 0 ] || fail "no move request reached the window manager (status $status)"
grep -q 'type=2 a=0 mods=0 b=0 x=100 y=80$' <<<"$records" || fail "no press at (100, 80) of the area"
grep -q 'type=3 a=0 mods=0 b=0 x=100 y=80$' <<<"$records" || fail "no release at (100, 80) of the area"
grep -q 'type=5 a=0 mods=0 b=0 x=0 y=1$' <<<"$records" || fail "no wheel step of one line up"
grep -q 'type=5 a=0 mods=0 b=0 x=0 y=-1$' <<<"$records" || fail "no wheel step of one line down"
echo "hosted editor: $(wc -l <<<"$records") records, press, release and wheel in lines"

# The second of the pattern's eight bars is yellow (235, 235, 16).
read -r x y < "$work/area"
bar=$(convert "$out/hosted-dark.png" -crop "8x8+$((x + 560 * 3 / 16 - 4))+$((y + 20))" +repage -scale 1x1\! \
      -format '%[fx:int(255*u.r)] %[fx:int(255*u.g)] %[fx:int(255*u.b)]' info:)
read -r r g b <<<"$bar"
if [ $((r > 229 && g > 229 && b < 24)) -ne 1 ]; then
    echo "hosted editor: the pattern's yellow bar is not in the window (found $bar)" >&2
    exit 1
fi
echo "hosted editor: screenshot $out/hosted-dark.png shows the pattern"

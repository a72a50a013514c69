#!/usr/bin/env bash
# Runs the borderless gallery beside wm-stand-in (which takes the window
# manager's place) in a virtual X server: a press in each edge zone must reach
# the manager as a resize request with that zone's direction, and nothing
# while the gallery lacks the focus.
# usage: edge_resize.sh GALLERY WM_STAND_IN
set -euo pipefail
gallery=$1
stand_in=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/run.sh" <<SCRIPT
set -uo pipefail
"$stand_in" > "$work/wm.log" 2>&1 &
wm=\$!
for _ in \$(seq 100); do
    grep -q "wm-stand-in: ready" "$work/wm.log" 2>/dev/null && break
    sleep 0.1
done
XDG_CONFIG_HOME="$work/config" "$gallery" --borderless --section knobs --appearance dark > "$work/gallery.log" 2>&1 &
gallery=\$!
wait \$wm
status=\$?
kill \$gallery 2>/dev/null
wait \$gallery 2>/dev/null
cat "$work/wm.log"
if [ \$status -ne 0 ]; then
    echo "edge resize: the window manager stand-in failed (\$status)" >&2
    cat "$work/gallery.log" >&2
fi
exit \$status
SCRIPT
xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/run.sh"

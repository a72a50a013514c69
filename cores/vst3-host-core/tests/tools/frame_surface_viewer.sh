#!/usr/bin/env bash
# Runs frame-surface-viewer on the frame-surface fixture in a virtual X
# server, saves a screenshot and checks that the plug-in's frame shows.
# usage: frame_surface_viewer.sh VIEWER BUNDLE SCREENSHOT_DIR
set -euo pipefail
viewer=$1
bundle=$2
shots=$3
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/run.sh" <<SCRIPT
set -euo pipefail
"$viewer" "$bundle" 5 > "$work/viewer.log" 2>&1 &
viewer_pid=\$!
for _ in \$(seq 100); do
    grep -q "showing the editor" "$work/viewer.log" 2>/dev/null && break
    sleep 0.05
done
sleep 1
import -window root "$shots/frame-surface-viewer.png"
kill \$viewer_pid 2>/dev/null || true
wait \$viewer_pid 2>/dev/null || true
SCRIPT
xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/run.sh"
# The fixture's 64 x 48 frames are #2080C0 and sit at the window's corner.
pixel=$(convert "$shots/frame-surface-viewer.png" -format '%[hex:p{32,24}]' info:)
if [[ $pixel != 2080C0* ]]; then
    echo "frame-surface-viewer: expected the fixture's colour 2080C0 at (32, 24), found $pixel" >&2
    cat "$work/viewer.log" >&2
    exit 1
fi
echo "frame-surface-viewer: the embedded frame shows ($pixel)"

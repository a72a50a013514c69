# Sourced by the screenshot tests. capture_gallery GALLERY WORK SECTION
# APPEARANCE PNG: starts the gallery with one section in a virtual X server,
# waits for its ready line (at most 60 s) and saves the screen as PNG.
capture_gallery() {
    local gallery=$1 work=$2 section=$3 variant=$4 png=$5
    cat > "$work/run.sh" <<SCRIPT
set -euo pipefail
mkfifo "$work/ready-$variant"
XDG_CONFIG_HOME="$work/config" "$gallery" --appearance $variant --section $section --ready-after 3 \
    > "$work/ready-$variant" 2> "$work/stderr-$variant" &
pid=\$!
exec 3< "$work/ready-$variant"
line=""
IFS= read -r -t 60 line <&3 || true
if [ "\$line" != "kit-gallery: ready" ]; then
    echo "kit-gallery did not report ready: \$line" >&2
    cat "$work/stderr-$variant" >&2
    kill \$pid 2>/dev/null || true
    exit 1
fi
import -window root "$png"
kill \$pid
wait \$pid || true
SCRIPT
    xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/run.sh"
}

#!/usr/bin/env bash
# Runs kit-gallery with one section in a virtual X server for each given
# appearance, saves the screen as <out>/<section>-<appearance>.png and checks
# that the region WxH+X+Y (where the section draws its widgets) is not blank.
# usage: section_screenshots.sh GALLERY OUT SECTION REGION APPEARANCE...
set -euo pipefail
gallery=$1
out=$2
section=$3
region=$4
shift 4
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Starts the gallery, waits for its ready line (at most 60 s), grabs the screen.
capture() {
    local variant=$1 png=$2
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

for variant in "$@"; do
    png="$out/$section-$variant.png"
    capture "$variant" "$png"
    spread=$(convert "$png" -crop "$region" +repage -colorspace gray -format '%[fx:standard_deviation*1000]' info:)
    if [ "${spread%.*}" -lt 20 ]; then
        echo "$section screenshot: the region $region of $png is blank (spread $spread)" >&2
        exit 1
    fi
    echo "$section screenshot: $png"
done

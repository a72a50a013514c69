#!/usr/bin/env bash
# Runs kit-gallery's section "canvas" in a virtual X server (dark), saves the
# screen as <out>/canvas-gallery.png and checks it: not blank, and the header
# corner and both scroll-bar strips painted over the window colour.
set -euo pipefail
gallery=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
png="$out/canvas-gallery.png"

cat > "$work/run.sh" <<SCRIPT
set -euo pipefail
mkfifo "$work/ready"
XDG_CONFIG_HOME="$work/config" "$gallery" --appearance dark --section canvas --ready-after 3 \
    > "$work/ready" 2> "$work/stderr" &
pid=\$!
exec 3< "$work/ready"
line=""
IFS= read -r -t 60 line <&3 || true
if [ "\$line" != "kit-gallery: ready" ]; then
    echo "kit-gallery did not report ready: \$line" >&2
    cat "$work/stderr" >&2
    kill \$pid 2>/dev/null || true
    exit 1
fi
import -window root "$png"
kill \$pid
wait \$pid || true
SCRIPT
xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/run.sh"

spread=$(convert "$png" -colorspace gray -format '%[fx:standard_deviation*1000]' info:)
if [ "${spread%.*}" -lt 5 ]; then
    echo "canvas screenshot: $png is blank" >&2
    exit 1
fi

mean_rgb() {
    convert "$png" -crop "$1" +repage -scale 1x1\! -format '%[hex:u.p{0,0}]' info: | cut -c1-6
}
# The canvas fills 1180 x 440 points from (24, 100): content 1167 wide, a
# 26-point header, a 401-point body, 13-point strips.
window=$(mean_rgb 32x32+1248+768)
for strip in "corner 9x18+1193+104" "vertical-bar 9x300+1193+180" "horizontal-bar 800x9+100+529"; do
    name=${strip%% *}
    got=$(mean_rgb "${strip#* }")
    if [ "$got" = "$window" ]; then
        echo "canvas screenshot: the $name strip shows only the window colour #$window" >&2
        exit 1
    fi
done
echo "canvas screenshot: $png"

# Sourced by the screenshot checks, whose arguments are the gallery program
# and the screenshot folder. capture_gallery NAME ARGS...: starts the gallery
# with ARGS in a virtual X server, waits for its ready line (at most 60 s)
# and saves the screen as $out/NAME.png. run_gallery NAME STEPS ARGS...: the
# same, running the shell text STEPS in the X session instead of the capture.
gallery=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_gallery() {
    local name=$1
    local steps=$2
    shift 2
    cat > "$work/run-$name.sh" <<SCRIPT
set -euo pipefail
mkfifo "$work/ready-$name"
XDG_CONFIG_HOME="$work/config" "$gallery" $* --ready-after 3 > "$work/ready-$name" 2> "$work/stderr-$name" &
pid=\$!
exec 3< "$work/ready-$name"
line=""
IFS= read -r -t 60 line <&3 || true
if [ "\$line" != "kit-gallery: ready" ]; then
    echo "kit-gallery did not report ready: \$line" >&2
    cat "$work/stderr-$name" >&2
    kill \$pid 2>/dev/null || true
    exit 1
fi
$steps
kill \$pid
wait \$pid || true
SCRIPT
    xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/run-$name.sh"
}

capture_gallery() {
    local name=$1
    shift
    run_gallery "$name" "import -window root \"$out/$name.png\"" "$@"
}

# Mean colour of a region of a PNG as RRGGBB.
mean_rgb() {
    convert "$1" -crop "$2" +repage -scale 1x1\! -format '%[hex:u.p{0,0}]' info: | cut -c1-6
}

# Pixels of a PNG within FUZZ (a percentage) of the colour RRGGBB.
count_colour_pixels() {
    convert "$1" -alpha off -fuzz "$3" -fill '#FF00FF' -opaque "#$2" -fill black +opaque '#FF00FF' \
        -format '%[fx:round(mean.r*w*h)]' info:
}

# Fails when a PNG is all one shade.
expect_not_blank() {
    local spread
    spread=$(convert "$1" -colorspace gray -format '%[fx:standard_deviation*1000]' info:)
    if [ "${spread%.*}" -lt 5 ]; then
        echo "screenshot: $1 is blank" >&2
        return 1
    fi
}

# expect_card_centred WHAT PNG: fails unless the card's fill (the dark
# raised colour #1D202A) is centred within 2 points on the row through the
# middle of the card (an open card keeps its top while its content changes).
expect_card_centred() {
    local what=$1 png=$2 width top bottom first last
    width=$(identify -format '%w' "$png")
    read -r top bottom < <(convert "$png" -crop "1x+$((width / 2))+0" +repage txt:- |
        awk -F'[ ,:]+' '/#1D202A/ { if (top == "") top = $2; bottom = $2 } END { print top, bottom }')
    if [ -z "$top" ]; then
        echo "$what: no card fill on the middle column of $png" >&2
        return 1
    fi
    read -r first last < <(convert "$png" -crop "${width}x1+0+$(((top + bottom) / 2))" +repage txt:- |
        awk -F'[ ,:]+' '/#1D202A/ { if (first == "") first = $1; last = $1 } END { print first, last }')
    if [ -z "$first" ]; then
        echo "$what: no card fill on the card's middle row of $png" >&2
        return 1
    fi
    if ! awk -v f="$first" -v l="$last" -v w="$width" 'BEGIN { c = (f + l) / 2; d = c - w / 2; exit !(d <= 2 && d >= -2) }'; then
        echo "$what: the card ($first..$last) of $png is not centred in $width" >&2
        return 1
    fi
}

# expect_dark_and_light_panels WHAT PNG DARK LIGHT: fails unless both regions
# show drawn content (not one flat shade) and the dark one is the darker.
expect_dark_and_light_panels() {
    local what=$1 png=$2
    declare -A brightness
    local panel name region spread
    for panel in "dark $3" "light $4"; do
        name=${panel%% *}
        region=${panel#* }
        spread=$(convert "$png" -crop "$region" +repage -colorspace gray -format '%[fx:standard_deviation*1000]' info:)
        if [ "${spread%.*}" -lt 20 ]; then
            echo "$what: the $name panel ($region) of $png is blank (spread $spread)" >&2
            return 1
        fi
        brightness[$name]=$(convert "$png" -crop "$region" +repage -colorspace gray -format '%[fx:int(mean*1000)]' info:)
    done
    if [ "${brightness[dark]}" -ge "${brightness[light]}" ]; then
        echo "$what: the dark panel (${brightness[dark]}) is not darker than the light one (${brightness[light]})" >&2
        return 1
    fi
}

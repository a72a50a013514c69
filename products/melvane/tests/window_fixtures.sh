# Sourced by the window tests, outside and inside their virtual X server: the
# private home they run the program under, the 4-second sung take, failures
# counted under $label, and the program started and ended ($melvane, $work).

# Home, XDG config, data and runtime folders below DIR, with the automatic
# update checks off (a test never reaches the update service).
# usage: private_home DIR
private_home() {
    mkdir -p "$1/home" "$1/config" "$1/data" "$1/runtime"
    chmod 700 "$1/runtime"
    mkdir -p "$1/config/quelor-software/melvane"
    printf '{"automatic":false,"last_check":0,"pending":null}' > "$1/config/quelor-software/melvane/updates.json"
}

# A private home in a new temporary folder, $work, removed when the script exits.
new_private_home() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    private_home "$work"
}

# Exports the private home below DIR for the programs started afterwards.
# usage: use_private_home DIR
use_private_home() {
    export HOME="$1/home" XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data" XDG_RUNTIME_DIR="$1/runtime"
}

# Four steady notes a whole tone apart (A3, B3, C#4, D#4), 0.9 s each with
# 0.05 s of silence either side, sawtooth with a ±20-cent vibrato at 5.5 Hz
# (alternating bends of 0.0909 s, half its period), 44100 Hz mono, 16-bit.
# usage: sung_take PATH
sung_take() {
    local vibrato=(0,20,.0455) args=() i hz
    for i in $(seq 9); do
        if [ $((i % 2)) = 1 ]; then vibrato+=(0,-40,.0909); else vibrato+=(0,40,.0909); fi
    done
    for hz in 220 246.94 277.18 311.13; do
        [ ${#args[@]} -gt 0 ] && args+=(:)
        args+=(synth 0.9 sawtooth "$hz" gain -12 bend "${vibrato[@]}" fade 0.03 0.9 0.03 pad 0.05 0.05)
    done
    sox -n -r 44100 -c 1 -b 16 "$1" "${args[@]}"
    [ "$(soxi -D "$1")" = 4.000000 ] || { echo "sung take: $(soxi -D "$1") s long" >&2; return 1; }
}

failures=0
fail() { echo "${label:-window test}: $*" >&2; failures=$((failures + 1)); }

# Starts $melvane with the given arguments and waits up to 30 s for its
# window; its process id in $pid, the window in $window.
start() {
    "$melvane" "$@" > "$work/melvane.log" 2>&1 &
    pid=$!
    window=
    for _ in $(seq 60); do
        window=$(xdotool search --name '^Melvane$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && return 0
        kill -0 $pid 2>/dev/null || break
        sleep 0.5
    done
    fail "no window within 30 s"
    cat "$work/melvane.log" >&2
    kill -KILL $pid 2>/dev/null
    return 1
}

# Waits up to 10 s for the program to end after WHAT, kills it if it does
# not, and checks that its exit code is 0.
# usage: wait_for_exit WHAT
wait_for_exit() {
    for _ in $(seq 20); do
        kill -0 $pid 2>/dev/null || break
        sleep 0.5
    done
    if kill -0 $pid 2>/dev/null; then
        fail "still running 10 s after $1"
        kill -KILL $pid
    fi
    wait $pid
    local code=$?
    [ $code -eq 0 ] || { fail "exit code $code after $1"; cat "$work/melvane.log" >&2; }
}

# Sends the close request (SIGTERM, which the window receives as its quit
# event) and checks the program's end as wait_for_exit does.
close_and_wait() {
    kill -TERM $pid
    wait_for_exit "the close request"
}

# The window's position and size in X, Y, WIDTH and HEIGHT.
window_geometry() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

# The window's region of the screen saved as PATH (after window_geometry).
window_shot() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}

# Grey-level mean, standard deviation and mean difference of a region
# WxH+X+Y of one or two screenshots.
region_mean() { convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:mean]' info:; }
region_deviation() { convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:; }
region_difference() {
    convert "$1" "$2" -crop "$3" +repage -compose difference -composite -colorspace Gray -format '%[fx:mean]' info:
}
# True when the number A is above B.
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# The runs of bright pixels (text, controls) along a row WxH+X+Y of a
# screenshot, each as "LEFT RIGHT" in the screenshot's x, runs closer than
# GAP pixels joined: the words of a title row, one line each.
# usage: text_runs IMAGE GEOMETRY GAP
text_runs() {
    local width=${2%%x*} left=${2##*+}
    left=${2#*+}
    left=${left%%+*}
    convert "$1" -crop "$2" +repage -colorspace Gray -threshold 30% -scale "${width}x1!" txt:- |
        awk -F'[,:]' -v gap="$3" -v left="$left" '
            NR > 1 { lit = $0 !~ /gray\(0\)|#000000/ }
            NR > 1 && lit { if (start == "" || $1 - end > gap) { if (start != "") print start + left, end + left; start = $1 } end = $1 }
            END { if (start != "") print start + left, end + left }'
}

# The note blobs in a region WxH+X+Y of a screenshot: pixels of the accent
# colour family (bright, red well above blue) joined into parts of at least
# 60 pixels, each as "LEFT TOP WIDTH HEIGHT CX CY AREA" in the screenshot's
# coordinates, largest first.
# usage: note_blobs IMAGE GEOMETRY
note_blobs() {
    local left=${2#*+} top=${2##*+}
    left=${left%%+*}
    # Channel operations rather than -fx, which takes seconds per shot: the
    # red channel above 60 % times red minus blue above 30 %.
    convert "$1" -crop "$2" +repage -separate -delete 1 \
        \( -clone 0 -threshold 60% \) \( -clone 0 -clone 1 -compose minus_src -composite -threshold 30% \) \
        -delete 0,1 -compose multiply -composite -threshold 50% \
        -define connected-components:verbose=true -define connected-components:area-threshold=60 \
        -connected-components 8 null: |
        awk -v left="$left" -v top="$top" '
            $NF ~ /255,255,255|gray\(255\)|white/ {
                split($2, box, /[x+]/); split($3, centre, ",")
                print box[3] + left, box[4] + top, box[1], box[2], int(centre[1] + left), int(centre[2] + top), $4
            }' | sort -k7,7nr
}

# The region of the start screen's card, centred in the window.
start_card() { echo "200x120+$((WIDTH / 2 - 100))+$((HEIGHT / 2 - 60))"; }

# Waits up to 15 s for the window to draw something, then 1 s more for it
# to read input; false (and a failure) when it stays blank.
wait_until_drawn() {
    local end=$((SECONDS + 15))
    while [ $SECONDS -lt $end ]; do
        window_shot "$work/first-frame.png"
        above "$(region_deviation "$work/first-frame.png" "${WIDTH}x${HEIGHT}+0+0")" 0.005 && { sleep 1; return 0; }
        sleep 0.5
    done
    fail "the window stays blank for 15 s"
    return 1
}

# Escape to the start screen, which shows on a start without a file, once the
# window has drawn, and time to draw the window behind it. A key pressed
# before the program reads input is lost: while the card's region stays as it
# was, Escape again, three times in all.
dismiss_start_screen() {
    local _
    xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2))
    wait_until_drawn || return
    window_shot "$work/start-screen.png"
    for _ in 1 2 3; do
        timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null || true
        xdotool key --clearmodifiers Escape
        sleep 1.5
        window_shot "$work/start-screen-after.png"
        above "$(region_difference "$work/start-screen.png" "$work/start-screen-after.png" "$(start_card)")" 0.02 && return 0
    done
    fail "the start screen is still shown after three Escapes"
}

# The number of pixels of a region WxH+X+Y that differ between two
# screenshots by more than 5 % in a channel.
changed_pixels() {
    local count
    convert "$1" -crop "$3" +repage "$work/region-a.png"
    convert "$2" -crop "$3" +repage "$work/region-b.png"
    count=$(compare -metric AE -fuzz 5% "$work/region-a.png" "$work/region-b.png" null: 2>&1 || true)
    echo "${count%% *}"
}

# A private PulseAudio daemon below DIR with a null sink "null" (48000 Hz
# stereo float) whose monitor is the default source, on an anonymous socket
# that PULSE_SERVER is exported to; $pulse_pid, stopped when the script exits.
# usage: start_private_pulse DIR
start_private_pulse() {
    local dir=$1
    mkdir -p "$dir"
    chmod 700 "$dir"
    cat > "$dir/server.pa" <<PA
load-module module-null-sink sink_name=null rate=48000 channels=2 format=float32le
set-default-sink null
set-default-source null.monitor
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
PA
    env XDG_RUNTIME_DIR="$dir" HOME="$dir" /usr/bin/pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        --disable-shm --use-pid-file=no --log-target=stderr --log-level=error -F "$dir/server.pa" \
        > "$dir/pulse.log" 2>&1 &
    pulse_pid=$!
    trap 'kill $pulse_pid 2>/dev/null; wait $pulse_pid 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 250); do
        [ -S "$dir/native" ] && break
        sleep 0.02
    done
    [ -S "$dir/native" ] || { fail "the private PulseAudio daemon did not start"; return 1; }
    export PULSE_SERVER="unix:$dir/native"
}


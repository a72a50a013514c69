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

# Sourced by the window tests: the private home they run the program under,
# and the 4-second sung take.

# Home, XDG config, data and runtime folders below DIR, with the automatic
# update checks off (a test never reaches the update service).
# usage: private_home DIR
private_home() {
    mkdir -p "$1/home" "$1/config" "$1/data" "$1/runtime"
    chmod 700 "$1/runtime"
    mkdir -p "$1/config/quelor-software/melvane"
    printf '{"automatic":false,"last_check":0,"pending":null}' > "$1/config/quelor-software/melvane/updates.json"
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

# Sends PID the close request (SIGTERM, which the window receives as its quit
# event) and waits up to 10 s for it to end, then kills it; returns its exit
# status. Reports a program still running through the caller's `fail`.
# usage: close_and_wait PID
close_and_wait() {
    kill -TERM "$1"
    for _ in $(seq 20); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.5
    done
    if kill -0 "$1" 2>/dev/null; then
        fail "still running 10 s after the close request"
        kill -KILL "$1"
    fi
    wait "$1"
}

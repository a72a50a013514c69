# Sourced by the window tests' inner scripts, with $melvane, $work and
# $label set: failures counted in $failures, the program started, its end
# awaited.
failures=0
fail() { echo "$label: $*" >&2; failures=$((failures + 1)); }

# Starts the program with the given arguments and waits for its window; its
# process id in $pid, the window in $window.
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
    return 1
}

# Waits up to 10 s for the program to end after $1 and checks its exit code.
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
    [ $code -eq 0 ] || { fail "exit code $code"; cat "$work/melvane.log" >&2; }
}

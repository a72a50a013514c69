#!/usr/bin/env bash
# A file named on the command line, through the real window: the driver
# starts on the 4-second sung take (the workspace in front, Ctrl+S asks for
# the save dialog), then on a text file named x.melvane (the start screen,
# the notice above it and the canvas's hint). The screenshots and the logs
# stay in OUTPUT_DIR/take and OUTPUT_DIR/bad.
# usage: window_start_path.sh DRIVER OUTPUT_DIR
set -euo pipefail
. "$(dirname "$0")/window_fixtures.sh"
driver=$1
out=$2
rm -rf "$out"
mkdir -p "$out/take" "$out/bad"
new_private_home
take="$out/take.wav"
sung_take "$take"
echo "not a project" > "$out/x.melvane"

label="start path window"
run_driver() {
    local folder=$1 start=$2 code=0
    env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
        timeout 120 xvfb-run -a -s "-screen 0 1600x1000x24" "$driver" "$folder" "$take" "$start" \
        > "$folder/driver.txt" 2>&1 || code=$?
    [ $code -eq 0 ] || { fail "the driver ended with $code on $start"; cat "$folder/driver.txt" >&2; }
    tail -n 1 "$folder/road.log" 2>/dev/null | grep -q 'road passed$' || fail "no passing verdict in $folder/road.log"
}
run_driver "$out/take" "$take"
run_driver "$out/bad" "$out/x.melvane"
for png in take/start-path-take bad/start-path-bad; do
    [ -f "$out/$png.png" ] || fail "no $png.png"
done
exit $failures

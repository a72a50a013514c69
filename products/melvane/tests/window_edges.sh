#!/usr/bin/env bash
# The main window's rough edges through the real window: the driver's edges
# road in English and German under a virtual X server with a private home,
# with a folder that refuses writes for the export. The screenshots and the
# driver's log stay in OUTPUT_DIR for a person to judge.
# usage: window_edges.sh DRIVER OUTPUT_DIR
set -euo pipefail
. "$(dirname "$0")/window_fixtures.sh"
driver=$1
out=$2
locked="$out/locked"
unlock() {
    [ -d "$locked" ] || return 0
    chattr -i "$locked" 2>/dev/null || true
    chmod 755 "$locked" 2>/dev/null || true
}
unlock
rm -rf "$out"
mkdir -p "$out" "$locked"
# Read-only, and for root, whom that does not stop, immutable as well.
chmod 555 "$locked"
if touch "$locked/probe" 2>/dev/null; then
    rm -f "$locked/probe"
    chattr +i "$locked" 2>/dev/null || { echo "SKIP: no folder here refuses writes"; unlock; exit 0; }
fi
new_private_home
trap 'unlock; rm -rf "$work"' EXIT
take="$out/take.wav"
sung_take "$take"

label="window edges"

code=0
env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    timeout 150 xvfb-run -a -s "-screen 0 1600x1000x24" "$driver" "$out" "$take" --edges > "$out/driver.txt" 2>&1 || code=$?
[ $code -eq 0 ] || fail "the driver ended with $code"
tail -n 1 "$out/road.log" 2>/dev/null | grep -q 'road passed$' || fail "no passing verdict in road.log"
for png in edges-en-stopped edges-en-playing edges-de-stopped edges-de-playing edges-de-companion-editor \
           edges-de-companion-popup edges-de-export-refused edges-en-export-refused edges-en-light; do
    [ -f "$out/$png.png" ] || fail "no $png.png"
done
[ $failures -eq 0 ] || { cat "$out/road.log" >&2; cat "$out/driver.txt" >&2; }
exit $failures

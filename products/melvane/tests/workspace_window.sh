#!/usr/bin/env bash
# The workspace of the real program on the demo take in a virtual X server
# at 1440 x 900: the acceptance run builds the project, the program opens
# it, the screen is saved as workspace.png and checked, then the
# "Expression Lane" toggle of the stage tools is clicked and the screen saved
# again as workspace-no-lanes.png. The screenshots stay in the output folder.
# Positions follow the layout at this size: title band 44, toolbar band 40,
# overview strip 50, stage tools 36; the inspector 344 wide on the right.
# usage: workspace_window.sh MELVANE OUTPUT_DIR
set -euo pipefail
melvane=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/data" "$work/runtime" "$work/take"
chmod 700 "$work/runtime"
# Automatic update checks off: a test never reaches the update service.
mkdir -p "$work/config/quelor-software/melvane"
printf '{"automatic":false,"last_check":0,"pending":null}' > "$work/config/quelor-software/melvane/updates.json"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
"$melvane" --acceptance-smoke --output-dir "$work/take" > "$work/acceptance.log" 2>&1 ||
    { echo "workspace window: the acceptance run failed" >&2; cat "$work/acceptance.log" >&2; exit 1; }

cat > "$work/run.sh" <<SCRIPT
set -uo pipefail
failures=0
fail() { echo "workspace window: \$*" >&2; failures=\$((failures + 1)); }
# The grey-level standard deviation and mean of a region WxH+X+Y of a screenshot.
deviation() { convert "\$1" -crop "\$2" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:; }
mean() { convert "\$1" -crop "\$2" +repage -colorspace Gray -format '%[fx:mean]' info:; }
above() { awk -v a="\$1" -v b="\$2" 'BEGIN { exit !(a > b) }'; }

"$melvane" "$work/take/acceptance.melvane" > "$work/melvane.log" 2>&1 &
pid=\$!
window=
for _ in \$(seq 60); do
    window=\$(xdotool search --name '^Melvane\$' 2>/dev/null | head -n 1)
    [ -n "\$window" ] && break
    sleep 0.5
done
[ -n "\$window" ] || { fail "no window within 30 s"; cat "$work/melvane.log" >&2; exit 1; }
# The take's waveform shows once the project is open: up to 30 s.
for _ in \$(seq 30); do
    sleep 1
    import -window root "$out/workspace.png"
    above "\$(deviation "$out/workspace.png" 980x30+70+102)" 0.03 && break
done

# The inspector's split handle stands 344 + 4 px from the right edge: its
# line is brighter than the stage and the inspector beside it.
handle=\$(mean "$out/workspace.png" 1x300+1092+400)
stage=\$(mean "$out/workspace.png" 1x300+1080+400)
inspector=\$(mean "$out/workspace.png" 1x300+1104+400)
above "\$handle" "\$stage" && above "\$handle" "\$inspector" ||
    fail "no inspector handle at x 1092 (handle \$handle, stage \$stage, inspector \$inspector)"
# The overview strip shows the take's waveform.
wave=\$(deviation "$out/workspace.png" 980x30+70+102)
above "\$wave" 0.03 || fail "the overview waveform looks blank (deviation \$wave)"

# The lane panel's region: the split handle along its top, the panel below.
lanes_before=\$(mean "$out/workspace.png" 1080x140+0+760)
xdotool mousemove 694 160 && sleep 0.3 && xdotool click 1 && sleep 1
import -window root "$out/workspace-no-lanes.png"
changed=\$(compare -metric AE -crop 1080x140+0+760 "$out/workspace.png" "$out/workspace-no-lanes.png" null: 2>&1 || true)
above "\${changed%% *}" 500 || fail "the lane region did not change after the toggle (\$changed pixels)"

kill -TERM \$pid
wait \$pid || fail "exit code \$?"
exit \$failures
SCRIPT
xvfb-run -a -s "-screen 0 1440x900x24" bash "$work/run.sh"

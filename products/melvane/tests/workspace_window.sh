#!/usr/bin/env bash
# The workspace of the real program on the demo take in a virtual X server
# at 1440 x 900: the acceptance run builds the project, the program opens
# it in front (no start screen: the clicks and keys below reach the
# workspace) and the window is saved as workspace.png and checked (the inspector at its default width on the right, the
# overview's waveform and the canvas not uniform). A click on a note blob
# selects it (workspace-note-selected.png: the inspector's note section
# changes), Up moves it a semitone (workspace-note-up.png: the note's
# column changes above it), Undo takes the move back, and a click on the
# "Expression Lane" toggle of the stage tools hides the lane panel
# (workspace-no-lanes.png: the lane region changes, the canvas keeps its
# notes in view). The zoom controls end the stage tools' row, and saving
# shows its notice as a chip (workspace-notice.png). The screenshots stay in
# the output folder.
# Rows at this size: title band 44, toolbar band 40 and its 1-px rule,
# overview strip 50 and its rule, stage tools 36 and its rule, so the
# canvas begins at y 173; the status bar is the bottom 29.
# usage: workspace_window.sh MELVANE OUTPUT_DIR
set -euo pipefail
. "$(dirname "$0")/window_fixtures.sh"
melvane=$1
out=$2
mkdir -p "$out"
# A shot left by an earlier run must not stand in for this one's.
rm -f "$out/workspace-note-selected.png"
new_private_home
mkdir -p "$work/take"
(
    use_private_home "$work"
    "$melvane" --acceptance-smoke --output-dir "$work/take" > "$work/acceptance.log" 2>&1
) || { echo "workspace window: the acceptance run failed" >&2; cat "$work/acceptance.log" >&2; exit 1; }

cat > "$work/run.sh" <<SCRIPT
set -uo pipefail
. "$(cd "$(dirname "$0")" && pwd)/window_fixtures.sh"
use_private_home "$work"
label="workspace window" melvane="$melvane" work="$work"

start "$work/take/acceptance.melvane" || exit 1
window_geometry
# The overview strip's track: right of its 64-px label column, 27 px kept
# at its right end, inside the stage left of the inspector.
overview=900x30+70+95
# The canvas's note area: right of the 64-px key column, below the time
# ruler, above the lane panel.
canvas=1000x540+64+200
# The inspector at its default width of 344 on the right, its split
# handle 4 px wide left of it.
inspector_width=344
handle_x=\$((WIDTH - inspector_width - 4))
# The inspector's note section below the global knobs.
note_section=330x320+\$((WIDTH - inspector_width + 10))+360
# The lane panel and its split handle (y 764 at this size) above the
# 29-px status bar, left of the inspector.
lanes=1080x\$((HEIGHT - 29 - 760))+0+760

# The take's waveform shows once the project is open: up to 30 s.
for _ in \$(seq 30); do
    sleep 1
    window_shot "$out/workspace.png"
    above "\$(region_deviation "$out/workspace.png" \$overview)" 0.03 && break
done
sleep 1
window_shot "$out/workspace.png"

# The handle's line is brighter than the stage and the inspector beside it.
handle=\$(region_mean "$out/workspace.png" 1x300+\$handle_x+400)
stage=\$(region_mean "$out/workspace.png" 1x300+\$((handle_x - 12))+400)
inspector=\$(region_mean "$out/workspace.png" 1x300+\$((handle_x + 12))+400)
above "\$handle" "\$stage" && above "\$handle" "\$inspector" ||
    fail "no inspector handle at x \$handle_x (handle \$handle, stage \$stage, inspector \$inspector)"
panel=\$(region_deviation "$out/workspace.png" \$((inspector_width - 8))x700+\$((WIDTH - inspector_width + 4))+90)
above "\$panel" 0.03 || fail "the inspector looks blank (deviation \$panel)"
wave=\$(region_deviation "$out/workspace.png" \$overview)
above "\$wave" 0.03 || fail "the overview waveform looks blank (deviation \$wave)"
notes=\$(region_deviation "$out/workspace.png" \$canvas)
above "\$notes" 0.03 || fail "the canvas looks blank (deviation \$notes)"

# The largest blob: a note other than the one selected on opening (the first).
read -r left top width height cx cy area < <(note_blobs "$out/workspace.png" \$canvas | head -n 1)
if [ -z "\${area:-}" ]; then
    fail "no note blobs in the canvas"
else
    xdotool mousemove --window \$window \$cx \$cy
    sleep 0.3
    xdotool click 1
    sleep 1
    # The pointer away from the note, so that no hover outline stays.
    xdotool mousemove --window \$window \$cx \$((HEIGHT - 100))
    sleep 0.5
    window_shot "$out/workspace-note-selected.png"
    changed=\$(changed_pixels "$out/workspace.png" "$out/workspace-note-selected.png" \$note_section)
    above "\$changed" 100 || fail "the inspector's note section did not change after the click (\$changed pixels)"
    # Up moves the selected note a semitone; the column of the note from a
    # few rows above it changes once the edit is drawn and rendered.
    row=\$((width + 20))x\$((height + 90))+\$((left - 10))+\$((top - 80))
    xdotool key --clearmodifiers Up
    moved=
    for _ in \$(seq 20); do
        sleep 0.5
        window_shot "$out/workspace-note-up.png"
        changed=\$(changed_pixels "$out/workspace-note-selected.png" "$out/workspace-note-up.png" \$row)
        above "\$changed" 200 && { moved=yes; break; }
    done
    [ -n "\$moved" ] || fail "the note's row did not change after Up (\$changed pixels in \$row)"
    xdotool key --clearmodifiers ctrl+z
    sleep 1
fi

# The "Expression Lane" toggle: the stage tools' second text toggle, at the
# middle of their row (y 136 to 172); measured at this width.
lanes_before="$out/workspace.png"
xdotool mousemove --window \$window 694 154 && sleep 0.3 && xdotool click 1 && sleep 1
window_shot "$out/workspace-no-lanes.png"
changed=\$(changed_pixels "\$lanes_before" "$out/workspace-no-lanes.png" \$lanes)
above "\$changed" 500 || fail "the lane region did not change after the toggle (\$changed pixels)"
# The taller canvas keeps its rows: the notes seen before are still there,
# compared with the shot of the same selection (the clicked note's, when the
# click above ran), since a selected note is drawn in other colours.
selected="$out/workspace.png"
[ -f "$out/workspace-note-selected.png" ] && selected="$out/workspace-note-selected.png"
before=\$(note_blobs "\$selected" \$canvas | wc -l)
after=\$(note_blobs "$out/workspace-no-lanes.png" \$canvas | wc -l)
[ "\$after" -ge "\$before" ] || fail "the canvas lost notes when the lane panel was hidden (\$before blobs, then \$after)"

# The zoom controls end the stage tools' row: at the right of the stage,
# left of the inspector's handle, not blank.
zoom=\$(region_deviation "$out/workspace-no-lanes.png" 240x24+\$((handle_x - 250))+142)
above "\$zoom" 0.03 || fail "no zoom controls at the right end of the stage tools (deviation \$zoom)"
# Saving raises a notice: its chip (dot, text, close button) floats above
# the stage's bottom centre, 42 above the window's bottom without lanes.
notice=520x44+288+\$((HEIGHT - 86))
xdotool key --clearmodifiers ctrl+s
shown=
for _ in \$(seq 20); do
    sleep 0.3
    window_shot "$out/workspace-notice.png"
    changed=\$(changed_pixels "$out/workspace-no-lanes.png" "$out/workspace-notice.png" \$notice)
    above "\$changed" 300 && { shown=yes; break; }
done
[ -n "\$shown" ] || fail "no notice chip after saving (\$changed pixels in \$notice)"

close_and_wait
exit \$failures
SCRIPT
xvfb-run -a -s "-screen 0 1440x900x24" bash "$work/run.sh"

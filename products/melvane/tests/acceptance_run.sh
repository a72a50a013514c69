#!/usr/bin/env bash
# Runs the acceptance run of the built program into fresh folders and checks
# every file it leaves with the tools that read them: unzip and Python's
# zipfile for the bundle, soxi and sox for the WAV file, midicsv for the MIDI
# file, jq for the report.
set -u
melvane=$1
score=$2
python=/usr/bin/python3
failures=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

score_notes=$(jq '.notes | length' "$score")

# Runs the acceptance run into $1; its standard output goes to $2, its error to $3; prints the exit code.
run() {
    "$melvane" --acceptance-smoke --output-dir "$1" >"$2" 2>"$3"
    echo $?
}

# The folder holds the run's five files and the bundle's save lock, nothing else.
check_names() {  # case, folder
    local names
    names=$(cd "$2" && ls -A | sed 's/^\.melvane-[0-9a-f]*\.lock$/<save lock>/' | sort | tr '\n' ' ')
    [ "$names" = "<save lock> acceptance.melvane corrected.wav melody.mid report.json studio-singing-demo-v5.wav " ] ||
        fail "$1: folder holds [$names]"
}

check_bundle() {  # case, folder
    local dir=$2
    unzip -tq "$dir/acceptance.melvane" >/dev/null || fail "$1: unzip -t refuses the bundle"
    "$python" - "$dir/acceptance.melvane" "$dir/studio-singing-demo-v5.wav" <<'EOF' || fail "$1: zipfile check"
import json, re, sys, zipfile
bundle, take = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(bundle) as z:
    assert z.testzip() is None, "damaged entry"
    names = z.namelist()
    analyses = [n for n in names if re.fullmatch(r"analysis/[0-9a-f-]{36}\.json", n)]
    assert sorted(set(names) - set(analyses)) == ["manifest.json", "project.json"], names
    assert len(analyses) == 1, names
    project = json.loads(z.read("project.json"))["project"]
    assert [a["path"] for a in project["assets"]] == [take], project["assets"]
    assert analyses[0] == "analysis/" + project["assets"][0]["id"] + ".json", analyses
EOF
}

check_audio() {  # case, folder, rendered frames
    local wav=$2/corrected.wav
    [ "$(soxi -c "$wav")" = 2 ] || fail "$1: corrected.wav channels $(soxi -c "$wav")"
    [ "$(soxi -r "$wav")" = 44100 ] || fail "$1: corrected.wav rate $(soxi -r "$wav")"
    [ "$(soxi -b "$wav")" = 24 ] || fail "$1: corrected.wav bits $(soxi -b "$wav")"
    [ "$(soxi -e "$wav")" = "Signed Integer PCM" ] || fail "$1: corrected.wav encoding $(soxi -e "$wav")"
    [ "$(soxi -s "$wav")" = "$3" ] || fail "$1: corrected.wav has $(soxi -s "$wav") frames, the report $3"
    local rms
    rms=$(sox "$wav" -n stat 2>&1 | awk -F: '/RMS +amplitude/ {gsub(/ /, "", $2); print $2}')
    awk -v r="$rms" 'BEGIN { exit !(r > 0.001) }' || fail "$1: corrected.wav is silent (RMS [$rms])"
}

check_midi() {  # case, folder
    local csv
    csv=$(midicsv "$2/melody.mid") || { fail "$1: midicsv refuses melody.mid"; return; }
    echo "$csv" | grep -q '^0, 0, Header, 1, [0-9]*, 960$' || fail "$1: MIDI header $(echo "$csv" | head -1)"
    [ "$(echo "$csv" | grep -c ', Tempo, ')" = 1 ] && echo "$csv" | grep -q ', Tempo, 500000$' ||
        fail "$1: MIDI tempo [$(echo "$csv" | grep ', Tempo, ')]"
    local lead harmony
    lead=$(echo "$csv" | awk -F', ' '$3 == "Title_t" && $4 == "\"Lead Vocal · Vuvizavir Take\"" {print $1}')
    harmony=$(echo "$csv" | awk -F', ' '$3 == "Title_t" && $4 == "\"Lead Vocal · Vuvizavir Take · Harmony 1\"" {print $1}')
    [ -n "$lead" ] || fail "$1: no lead track in melody.mid"
    [ -n "$harmony" ] || fail "$1: no harmony track in melody.mid"
    local notes
    notes=$(echo "$csv" | awk -F', ' -v t="$lead" '$1 == t && $3 == "Note_on_c" && $6 != 0' | wc -l)
    [ "$notes" -ge "$score_notes" ] || fail "$1: lead track has $notes notes, the score $score_notes"
}

check_report() {  # case, folder, stdout file
    local report=$2/report.json out=$3
    [ "$(wc -l <"$report")" = 1 ] || fail "$1: report.json is not one line"
    [ "$(cat "$report")" = "$(jq -c . "$report")" ] || fail "$1: report.json is not compact JSON"
    [ "$(jq -c . "$out")" = "$(cat "$report")" ] || fail "$1: standard output is not the report"
    [ "$(cat "$out")" = "$(jq --indent 2 . "$report")" ] || fail "$1: standard output is not indented by two"
    [ "$(tail -c 1 "$out" | od -An -c | tr -d ' ')" = '\n' ] || fail "$1: standard output lacks its line break"
    jq -e --argjson notes "$score_notes" '
        (keys_unsorted == ["schema", "product", "version", "detector", "noteCount", "renderedFrames",
                           "sampleRateHz", "outputs"])
        and .schema == "melvane.acceptance-smoke.v1" and .product == "melvane" and .version == "0.1.0"
        and (.detector == "swift-f0" or .detector == "yin")
        and .noteCount >= $notes and .renderedFrames > 0 and .sampleRateHz == 44100
        and .outputs == ["studio-singing-demo-v5.wav", "acceptance.melvane", "corrected.wav", "melody.mid",
                         "report.json"]' "$report" >/dev/null || fail "$1: report [$(cat "$report")]"
}

# A successful run into $2 and every check of its files.
check_success() {  # case, folder
    local out=$work/$1.out err=$work/$1.err code
    code=$(run "$2" "$out" "$err")
    [ "$code" = 0 ] || { fail "$1: exit $code, stderr [$(cat "$err")]"; return; }
    [ -s "$err" ] && fail "$1: stderr [$(cat "$err")]"
    check_names "$1" "$2"
    check_bundle "$1" "$2"
    check_audio "$1" "$2" "$(jq .renderedFrames "$2/report.json")"
    check_midi "$1" "$2"
    check_report "$1" "$2" "$out"
}

inodes() {  # folder, names...
    local dir=$1
    shift
    for name in "$@"; do stat -c %i "$dir/$name"; done | tr '\n' ' '
}

out_dir=$work/missing/nested
replaced="acceptance.melvane corrected.wav melody.mid report.json"

check_success "first run" "$out_dir"
cp "$out_dir/studio-singing-demo-v5.wav" "$work/take.wav"

take_before=$(inodes "$out_dir" studio-singing-demo-v5.wav)
# shellcheck disable=SC2086
others_before=$(inodes "$out_dir" $replaced)
# Hard links keep the old files' inodes in use, so a new file cannot reuse one.
mkdir -p "$work/kept"
for name in $replaced; do ln "$out_dir/$name" "$work/kept/$name"; done
check_success "second run" "$out_dir"
[ "$(inodes "$out_dir" studio-singing-demo-v5.wav)" = "$take_before" ] || fail "second run: the demo take was rewritten"
# shellcheck disable=SC2086
others_after=$(inodes "$out_dir" $replaced)
for i in 1 2 3 4; do
    [ "$(echo "$others_before" | cut -d' ' -f$i)" != "$(echo "$others_after" | cut -d' ' -f$i)" ] ||
        fail "second run: $(echo $replaced | cut -d' ' -f$i) was not replaced"
done

# One byte of the take changed, same size: the third run writes it again.
printf '\x5a' | dd of="$out_dir/studio-singing-demo-v5.wav" bs=1 seek=4000 conv=notrunc status=none
check_success "third run" "$out_dir"
[ "$(inodes "$out_dir" studio-singing-demo-v5.wav)" != "$take_before" ] || fail "third run: the take was kept"
cmp -s "$work/take.wav" "$out_dir/studio-singing-demo-v5.wav" || fail "third run: the take differs from the first"

# A folder at one of the run's names: the I/O error, no report, no part file, every file whole.
rm "$out_dir/corrected.wav"
mkdir "$out_dir/corrected.wav"
code=$(run "$out_dir" "$work/folder.out" "$work/folder.err")
[ "$code" = 1 ] || fail "folder at a name: exit $code"
[ -s "$work/folder.out" ] && fail "folder at a name: stdout [$(cat "$work/folder.out")]"
[ "$(wc -l <"$work/folder.err")" = 1 ] && grep -q '^Melvane acceptance smoke failed: .' "$work/folder.err" ||
    fail "folder at a name: stderr [$(cat "$work/folder.err")]"
names=$(cd "$out_dir" && ls -A | sed 's/^\.melvane-[0-9a-f]*\.lock$/<save lock>/' | sort | tr '\n' ' ')
[ "$names" = "<save lock> acceptance.melvane corrected.wav melody.mid studio-singing-demo-v5.wav " ] ||
    fail "folder at a name: folder holds [$names]"
[ -d "$out_dir/corrected.wav" ] || fail "folder at a name: the folder was replaced"
check_bundle "folder at a name" "$out_dir"
midicsv "$out_dir/melody.mid" >/dev/null || fail "folder at a name: melody.mid is damaged"
cmp -s "$work/take.wav" "$out_dir/studio-singing-demo-v5.wav" || fail "folder at a name: the take changed"

[ "$failures" = 0 ] && echo "acceptance run: all cases passed"
exit "$failures"

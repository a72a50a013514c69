#!/usr/bin/env bash
# Runs the built program as a user would and checks its output and exit codes.
set -u
melvane=$1
failures=0
err_file=$(mktemp)
not_a_folder=$(mktemp)
trap 'rm -f "$err_file" "$not_a_folder"' EXIT

check() {  # name, expected exit code, expected stdout, expected stderr, arguments...
    local name=$1 code=$2 out=$3 err=$4
    shift 4
    local got_out got_err got_code
    got_out=$("$melvane" "$@" 2>"$err_file")
    got_code=$?
    got_err=$(cat "$err_file")
    if [ "$got_code" != "$code" ] || [ "$got_out" != "$out" ] || [ "$got_err" != "$err" ]; then
        echo "FAIL $name: exit $got_code, stdout [$got_out], stderr [$got_err]"
        failures=$((failures + 1))
    fi
}

usage='Usage: melvane [VOCAL_AUDIO | PROJECT.melvane | --acceptance-smoke --output-dir <dir> | --version | --help]'
check version 0 'melvane 0.1.0' '' --version
check help 0 "Melvane

$usage" '' --help
check "acceptance usage" 2 '' 'Usage: melvane --acceptance-smoke --output-dir <existing-directory>' \
    --acceptance-smoke --output-dir
check "acceptance into a file" 1 '' \
    "Melvane acceptance smoke failed: I/O error while creating the folder '$not_a_folder': Not a directory" \
    --acceptance-smoke --output-dir "$not_a_folder"
check "probe count" 2 '' '' --vst3-probe only-one
check "presets block size" 2 '' '' --vst3-presets b m uid host 48000 12a
check "presets rate" 2 '' '' --vst3-presets b m uid host nan 512
[ "$failures" = 0 ] && echo "command line: all cases passed"
exit "$failures"

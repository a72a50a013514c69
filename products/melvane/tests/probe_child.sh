#!/usr/bin/env bash
# Runs the probe child mode as the launcher does, and checks its reply with jq.
set -u
melvane=$1
bundle=$2
module="$bundle/Contents/x86_64-linux/$(basename "$bundle" .vst3).so"
failures=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT

fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# Standard output on a pipe: one compact reply naming the class.
reply=$("$melvane" --vst3-probe "$bundle" "$module" 2>/dev/null </dev/null | cat)
echo "$reply" | jq -e '.version == 1 and (.result.Ok | length) == 1 and .result.Ok[0].name == "Sorvint"' \
    >/dev/null || fail "probe reply: $reply"
echo "$reply" | jq -e '.result.Ok[0].quelor_product_id == "sorvint"' >/dev/null || fail "product id: $reply"

# Standard output on a regular file: exit code 1 and nothing written.
"$melvane" --vst3-probe "$bundle" "$module" >"$out" 2>/dev/null </dev/null
code=$?
[ "$code" = 1 ] || fail "a file as standard output: exit $code"
[ -s "$out" ] && fail "a file as standard output: wrote $(cat "$out")"

[ "$failures" = 0 ] && echo "probe child: all cases passed"
exit "$failures"

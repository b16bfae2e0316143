#!/usr/bin/env bash
# README's verbose listing of the bundled sample is what the program prints,
# byte for byte but for the CRs: blanks at the ends of lines included.
# Usage: readme_listing_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
export LC_ALL=C
program=$1 source=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command='$ ../build/quillow V SAMPLE'
# The lines after the command, up to the end of its block.
awk -v command="$command" '$0 == command { on = 1; next } on && /^```/ { exit } on' \
    "$source/README.md" >"$work/readme"
[ -s "$work/readme" ] || fail "README.md has no block with the line: $command"

cp "$source/examples/SAMPLE.SIT" "$work/"
(cd "$work" && "$program" V SAMPLE 2>&1 </dev/null | tr -d '\r') >"$work/printed"
diff <(cat -A "$work/readme") <(cat -A "$work/printed") >"$work/diff" \
    || fail "README.md's listing differs from the program's (< README, > program):"$'\n'"$(cat "$work/diff")"
echo "README.md's listing is the program's, $(wc -l <"$work/printed") lines"

#!/usr/bin/env bash
# The manual pages render without a warning and fit 80 columns, and
# quillow's shows every message the program can print.
# Usage: manual_page_test.sh SOURCE_DIR
set -euo pipefail
export LC_ALL=C.UTF-8
source=$1
page=$source/docs/quillow.1

if ! command -v groff >/dev/null; then
    echo "groff is not installed: skipped"
    exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }

# Both pages (quillow's and quillow-wrap's) render without a warning and,
# as plain text of 80 columns without hyphenation, no line is wider.
for each in "$page" "$source/docs/quillow-wrap.1"; do
    warnings=$(groff -man -Tutf8 -ww "$each" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "groff warns on $each:"$'\n'"$warnings"
    if command -v man >/dev/null; then
        warnings=$(MANWIDTH=80 man --warnings -l "$each" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man warns on $each:"$'\n'"$warnings"
    fi
    wide=$(groff -man -Tascii -rLL=80n -rHY=0 -P-cbou "$each" 2>&1 | awk 'length > 80')
    [ -z "$wide" ] || fail "lines wider than 80 columns in $each:"$'\n'"$wide"
done
text=$(groff -man -Tascii -rLL=80n -rHY=0 -P-cbou "$page")

# Every message of the program: its string literals that make up screen
# text (those ending in the "$" terminator or holding a line end, and the
# error-number template), as the page shows them with blanks run together.
flat=$(tr -s ' \n' '  ' <<<"$text")
checked=0
missing=()
while IFS= read -r literal; do
    message=${literal:1:${#literal}-2}
    message=${message//'\r\n'/ }
    message=${message//'\"'/\"}
    message=${message//'\\'/\\}
    message=${message%'$'}
    message=$(tr -s ' ' <<<"$message" | sed 's/^ //; s/ $//')
    [[ "$message" =~ [A-Za-z] ]] || continue
    checked=$((checked + 1))
    grep -qF -- "$message" <<<"$flat" || missing+=("$message")
done < <(find "$source/src" -path "$source/src/wrap" -prune -o -name '*.cpp' -print0 | xargs -0 cat "$source/src/frontend/usage.h" |
         grep -ohE '"([^"\\]|\\.)*"' |
         grep -E '\$"$|\\r\\n|^"Error xxxx returned"$' |
         sort -u)
[ "$checked" -ge 40 ] || fail "only $checked messages found in the sources"
if [ ${#missing[@]} -gt 0 ]; then
    fail "messages the manual page does not show:"$'\n'"$(printf '  %s\n' "${missing[@]}")"
fi
echo "the manual page renders cleanly and shows all $checked messages"

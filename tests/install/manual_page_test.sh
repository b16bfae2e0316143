#!/usr/bin/env bash
# Every manual page renders without a warning (from groff, man, and mandoc's
# lint when mandoc is installed) and fits 80 columns; quillow.1 shows every
# message the program can print.
# Usage: manual_page_test.sh SOURCE_DIR
set -euo pipefail
export LC_ALL=C.UTF-8
source=$1

if ! command -v groff >/dev/null; then
    echo "groff is not installed: skipped"
    exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }

for page in "$source"/docs/*.1; do
    name=${page##*/}
    warnings=$(groff -man -Tutf8 -ww "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "groff warns on $name:"$'\n'"$warnings"
    if command -v man >/dev/null; then
        warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man warns on $name:"$'\n'"$warnings"
    fi
    if command -v mandoc >/dev/null; then
        warnings=$(mandoc -Tlint "$page" 2>&1) || true
        [ -z "$warnings" ] || fail "mandoc -Tlint on $name:"$'\n'"$warnings"
    fi
    # Plain text, 80 columns, no hyphenation: no line may be wider.
    wide=$(groff -man -Tascii -rLL=80n -rHY=0 -P-cbou "$page" | awk 'length > 80')
    [ -z "$wide" ] || fail "lines of $name wider than 80 columns:"$'\n'"$wide"
done
command -v mandoc >/dev/null || echo "mandoc is not installed: its lint not run"

text=$(groff -man -Tascii -rLL=80n -rHY=0 -P-cbou "$source/docs/quillow.1")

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

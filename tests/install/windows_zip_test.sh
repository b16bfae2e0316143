#!/usr/bin/env bash
# The Windows zip holds quillow.exe and quillow-wrap.exe (needing no DLL
# beyond Windows' own), their manual pages as text, README and LICENSE (when
# the sources have one).
# Usage: windows_zip_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 source=$3 version=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && "$cpack" -G ZIP -B "$scratch/out" >/dev/null) || fail "cpack failed"
zip=$scratch/out/quillow-$version-win64.zip
[ -f "$zip" ] || fail "no $zip"
(cd "$scratch" && cmake -E tar xf "$zip")
top=$scratch/quillow-$version-win64
expected="README.md quillow.exe quillow.txt quillow-wrap.exe quillow-wrap.txt"
[ -f "$source/LICENSE" ] && expected="LICENSE $expected"
found=$(cd "$top" && ls | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
[ "$found" = "$(tr ' ' '\n' <<<"$expected" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')" ] ||
    fail "zip holds: $found"
for program in quillow quillow-wrap; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$top/$program.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    for dll in $dlls; do
        # advapi32: the stack protector's random guard value.
        case $dll in kernel32.dll|msvcrt.dll|advapi32.dll) ;; *) fail "$program.exe needs $dll" ;; esac
    done
    title=$(tr 'a-z' 'A-Z' <<<"$program")
    grep -q "$title(1)" "$top/$program.txt" || fail "$program.txt is not the manual page"
    grep -q $'\r$' "$top/$program.txt" || fail "$program.txt lacks CR LF line ends"
done
grep -q "Quillow $version" "$top/quillow.txt" || fail "quillow.txt does not name version $version"
cmp -s "$top/README.md" "$source/README.md" || fail "README.md differs"
echo "zip holds: $found"

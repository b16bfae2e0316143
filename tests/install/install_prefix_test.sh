#!/usr/bin/env bash
# Installs the build tree into a scratch prefix, then runs the installed
# program: without arguments, and listing the bundled sample.
# Usage: install_prefix_test.sh CMAKE BUILD_DIR SOURCE_DIR
# QUILLOW_MAKE_SAMPLE, when set, is the tool that makes SAMPLE.SIT; it is
# used only when the source tree holds none.
set -euo pipefail
export LC_ALL=C
cmake=$1 build=$(cd "$2" && pwd) source=$(cd "$3" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# Exactly the two programs, the manual pages (as the build filled in their
# version) and the licence.
installed=$(cd "$prefix" && find . -type f | sort)
expected=$( (printf '%s\n' ./bin/quillow ./bin/quillow-wrap ./share/doc/quillow/LICENSE
             for page in "$source"/docs/*.1; do echo "./share/man/man1/${page##*/}"; done) | sort)
[ "$installed" = "$expected" ] || fail "installed files:"$'\n'"$installed"$'\n'"expected:"$'\n'"$expected"
program=$prefix/bin/quillow
wrap=$prefix/bin/quillow-wrap
[ -x "$program" ] || fail "$program is not executable"
[ -x "$wrap" ] || fail "$wrap is not executable"
for page in "$source"/docs/*.1; do
    name=${page##*/}
    cmp -s "$build/man/$name" "$prefix/share/man/man1/$name" || fail "the installed $name differs from the build's"
done
cmp -s "$source/LICENSE" "$prefix/share/doc/quillow/LICENSE" || fail "the installed LICENSE differs"

# Installing with --strip leaves the program without its symbol table.
if command -v readelf >/dev/null; then
    "$cmake" --install "$build" --prefix "$work/stripped" --strip >/dev/null
    # Whole listings first: grep -q stops reading early, and under pipefail the
    # writer's broken pipe would fail the test by chance.
    readelf -S "$work/stripped/bin/quillow" >"$work/stripped.sections"
    readelf -S "$program" >"$work/plain.sections"
    ! grep -q '\.symtab' "$work/stripped.sections" || fail "--strip kept the symbol table"
    grep -q '\.symtab' "$work/plain.sections" || fail "the plain install has no symbol table"
fi

run=$work/run
mkdir "$run"
cd "$run"

# No arguments: the banner and the usage screen on standard error, CR LF
# line ends, nothing on standard output, status 0.
status=0
"$program" >out 2>err </dev/null || status=$?
[ "$status" = 0 ] || fail "status $status without arguments"
[ ! -s out ] || fail "standard output without arguments: $(cat out)"
[ "$(head -n 1 err)" = $'Quillow Rel 1.0\r' ] || fail "no banner: $(head -n 1 err)"
grep -qx $'Quillow is used:\r' err || fail "no usage screen: $(cat err)"
grep -qx $'A> Quillow <cmd> <SIT file> \\[<operand>\\] \\[;<cmd> \\[<operand>\\]\\]   \r' err \
    || fail "no command line on the usage screen: $(cat err)"

# The sample: as bundled, or made afresh from its files.
if [ -f "$source/examples/SAMPLE.SIT" ]; then
    cp "$source/examples/SAMPLE.SIT" .
elif [ -n "${QUILLOW_MAKE_SAMPLE:-}" ] && [ -x "$QUILLOW_MAKE_SAMPLE" ]; then
    mkdir sample
    cp -R "$source/examples/files" sample/
    "$QUILLOW_MAKE_SAMPLE" sample >/dev/null
    mv sample/SAMPLE.SIT .
else
    fail "neither examples/SAMPLE.SIT nor the make_sample tool is there"
fi

# Listing it, named without its extension and in lower case.
status=0
"$program" l sample >out 2>err </dev/null || status=$?
[ "$status" = 0 ] || fail "status $status listing the sample"
grep -qx $'Using stuffit file: C:\\\\SAMPLE.SIT\r' err || fail "sample not opened: $(cat err)"
if grep -q -e Error -e Warning err; then fail "listing the sample: $(cat err)"; fi
heading=$'\r\nName                                                            Type Crea Cmpr\r\n'
heading+=$'--------------------------------------------------------------- ---- ---- ----\r\n'
head -c ${#heading} out | cmp -s - <(printf '%s' "$heading") || fail "listing heading: $(head -n 3 out | cat -A)"
entries=$(tail -n +4 out | grep -c $'^.\\{63\\} .... .... .-.  \r$' || true)
[ "$entries" -ge 1 ] && [ "$entries" = "$(tail -n +4 out | wc -l)" ] \
    || fail "listing lines: $(cat -A out)"

# The installed quillow-wrap makes the sample's bare archive (its
# MacBinary wrapper taken off) a file the installed quillow lists alike.
[[ "$("$wrap" --version)" =~ ^quillow-wrap\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "quillow-wrap --version: $("$wrap" --version)"
tail -c +129 SAMPLE.SIT >bare.sit
status=0
"$wrap" bare.sit 2>err || status=$?
[ "$status" = 0 ] || fail "quillow-wrap: status $status: $(cat err)"
grep -qx "quillow-wrap: bare.sit: bare archive -> bare.sit.SIT: $entries entries" err || fail "quillow-wrap: $(cat err)"
"$program" l sample >sample.out 2>/dev/null </dev/null
"$program" l bare.sit.SIT >bare.out 2>/dev/null </dev/null
cmp -s sample.out bare.out || fail "the wrapped sample lists otherwise: $(cat bare.out)"

echo "installed into a scratch prefix; the sample lists $entries entries, wrapped from bare too"

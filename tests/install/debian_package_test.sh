#!/usr/bin/env bash
# Builds the Debian package of the build tree into a scratch directory and
# checks its name, its control fields and its files, then runs the program
# it carries.
# Usage: debian_package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
export LC_ALL=C
cpack=$1 build=$(cd "$2" && pwd) source=$(cd "$3" && pwd) version=$4

if ! command -v dpkg-deb >/dev/null || ! command -v dpkg >/dev/null; then
    echo "dpkg-deb is not installed: skipped"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 \
    || fail "cpack: $(cat "$work/cpack.log")"

arch=$(dpkg --print-architecture)
deb=$work/quillow_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(cd "$work" && ls)"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillow ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
[ "$(field Maintainer)" = "Quillow developers <quillow@localhost>" ] || fail "Maintainer: $(field Maintainer)"
[[ "$(field Depends)" =~ (^|[ ,])libc6([ ,]|$) ]] || fail "Depends: $(field Depends)"
description=$(field Description)
summary=$(head -n 1 <<<"$description")
[[ "$summary" == *StuffIt* ]] || fail "Description summary: $summary"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "no long description: $description"

# Files: the program and the manual page, gzipped or not, under /usr.
listing=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
grep -qx './usr/bin/quillow' <<<"$listing" || fail "no ./usr/bin/quillow in: $listing"
grep -qxE './usr/share/man/man1/quillow\.1(\.gz)?' <<<"$listing" || fail "no manual page in: $listing"

# What the package carries: the manual page as written, and a program that runs.
root=$work/root
dpkg-deb -x "$deb" "$root"
page=$root/usr/share/man/man1/quillow.1
if [ -f "$page.gz" ]; then gzip -dc "$page.gz" >"$work/page"; else cp "$page" "$work/page"; fi
cmp -s "$work/page" "$source/docs/quillow.1" || fail "the packaged manual page differs from docs/quillow.1"
status=0
(cd "$work" && "$root/usr/bin/quillow" >out 2>err </dev/null) || status=$?
[ "$status" = 0 ] || fail "packaged program: status $status"
[ "$(head -n 1 "$work/err")" = $'Quillow Rel 1.0\r' ] || fail "packaged program: $(cat "$work/err")"

echo "built $(basename "$deb"): Depends: $(field Depends)"

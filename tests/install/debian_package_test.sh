#!/usr/bin/env bash
# Builds the Debian package of the build tree into a scratch directory and
# checks its name, its control fields, its files, copyright and changelog,
# then runs the program it carries. lintian, when installed, must report no
# error and no warning; hardening-check, when installed, must find the
# program position-independent, stack-protected, with read-only relocations
# bound at start. (Fortification is not asked of it: the program has no call
# whose buffer size the compiler could check.)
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
[ "$(field Maintainer)" = "The Quillow developers <developers@quillow.org>" ] || fail "Maintainer: $(field Maintainer)"
[ "$(field Homepage)" = "https://quillow.org/" ] || fail "Homepage: $(field Homepage)"
[[ "$(field Depends)" =~ (^|[ ,])libc6([ ,]|$) ]] || fail "Depends: $(field Depends)"
description=$(field Description)
summary=$(head -n 1 <<<"$description")
[[ "$summary" == *StuffIt* ]] || fail "Description summary: $summary"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "no long description: $description"

# Files: the program, the manual pages, the copyright file and the
# changelog, and nothing else (no LICENSE: the copyright file holds it).
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
expected=$( (printf '%s\n' ./usr/bin/quillow ./usr/bin/quillow-wrap ./usr/share/doc/quillow/changelog.gz ./usr/share/doc/quillow/copyright
             for page in "$source"/docs/*.1; do echo "./usr/share/man/man1/${page##*/}.gz"; done) | sort)
[ "$files" = "$expected" ] || fail "packaged files:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected"

# What the package carries: the manual pages as the build filled in their
# version, and a program that runs.
root=$work/root
dpkg-deb -x "$deb" "$root"
for page in "$source"/docs/*.1; do
    name=${page##*/}
    gzip -dc "$root/usr/share/man/man1/$name.gz" >"$work/page"
    cmp -s "$work/page" "$build/man/$name" || fail "the packaged $name differs from the build's"
done

# The copyright file in the machine-readable format: MIT (Expat) for the
# programs, CC0, Apache 2.0 and the collector's licence for the test files.
copyright=$root/usr/share/doc/quillow/copyright
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
    || fail "copyright format: $(head -n 1 "$copyright")"
for license in Expat CC0-1.0 Apache-2.0 GC; do
    grep -qx "License: $license" "$copyright" || fail "no $license licence in the copyright file"
done
grep -q 'Permission is hereby granted, free of charge' "$copyright" || fail "no licence text in the copyright file"

# The changelog: gzipped without a name or time stamp (gzip -9n), its
# latest entry the package's version.
changelog=$root/usr/share/doc/quillow/changelog.gz
gzip -t "$changelog" || fail "changelog.gz is not gzip"
[ "$(od -An -tx1 -j3 -N5 "$changelog" | tr -d ' ')" = 0000000000 ] || fail "changelog.gz holds a name or a time stamp"
gzip -dc "$changelog" >"$work/changelog"
latest=$(head -n 1 "$work/changelog")
[[ "$latest" == "quillow ($version) "* ]] || fail "latest changelog entry: $latest"

if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || fail "lintian:"$'\n'"$(cat "$work/lintian.log")"
    if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian: $(cat "$work/lintian.log")"; fi
else
    echo "lintian is not installed: not run"
fi
if command -v hardening-check >/dev/null; then
    hardening-check --nofortify --nocfprotection "$root/usr/bin/quillow" "$root/usr/bin/quillow-wrap" \
        >"$work/hardening.log" 2>&1 || fail "hardening-check:"$'\n'"$(cat "$work/hardening.log")"
else
    echo "hardening-check is not installed: not run"
fi

status=0
(cd "$work" && "$root/usr/bin/quillow" >out 2>err </dev/null) || status=$?
[ "$status" = 0 ] || fail "packaged program: status $status"
[ "$(head -n 1 "$work/err")" = $'Quillow Rel 1.0\r' ] || fail "packaged program: $(cat "$work/err")"
[ "$("$root/usr/bin/quillow-wrap" --version)" = "quillow-wrap $version" ] || fail "packaged quillow-wrap: $("$root/usr/bin/quillow-wrap" --version)"

echo "built $(basename "$deb"): Depends: $(field Depends)"

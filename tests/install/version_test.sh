#!/usr/bin/env bash
# The version is CMake's project version, written nowhere else: the manual
# pages in docs/ name none, and the build gives every page's title line
# "Quillow VERSION"; the newest release of CHANGELOG.md is VERSION, and the
# Debian changelog has one entry for each release there, newest first, with
# its version and date.
# Usage: version_test.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
export LC_ALL=C
source=$1 build=$2 version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

# The fourth field of a page's title line (.TH name section date source manual).
source_field() {
    sed -n 's/^\.TH  *[^ ]*  *[^ ]*  *[^ ]*  *\("[^"]*"\|[^ "]*\).*/\1/p' "$1"
}

pages=0
for page in "$source"/docs/*.1; do
    name=${page##*/}
    pages=$((pages + 1))
    field=$(source_field "$page")
    [ "$field" = Quillow ] || fail "docs/$name: the title line names ${field}, not Quillow alone" \
        "(the version comes from CMakeLists.txt)"
    built=$build/man/$name
    [ -f "$built" ] || fail "the build has no man/$name"
    field=$(source_field "$built")
    [ "$field" = "\"Quillow $version\"" ] || fail "man/$name of the build: title line names $field"
    diff <(grep -v '^\.TH ' "$page") <(grep -v '^\.TH ' "$built") >/dev/null \
        || fail "man/$name of the build differs from docs/$name beyond its title line"
done
[ "$pages" -ge 1 ] || fail "no manual page in docs/"

# Releases of CHANGELOG.md ("## [1.2.3] - 2026-12-21"), newest first, as
# "version date" lines; [Unreleased] is not one.
releases=$(sed -n 's/^## \[\([0-9][^]]*\)\] - \([0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\)$/\1 \2/p' "$source/CHANGELOG.md")
[ -n "$releases" ] || fail "CHANGELOG.md has no release"
newest=${releases%%$'\n'*}
[ "${newest% *}" = "$version" ] || fail "the newest release of CHANGELOG.md is ${newest% *}, the project's version $version"

# Entries of the Debian changelog as the same lines.
debian=$(
    while IFS= read -r line; do
        case $line in
            "quillow ("*) entry=${line#quillow (} entry=${entry%%)*} ;;
            " -- "*) echo "$entry $(date -u -d "${line##*>  }" +%F)" ;;
        esac
    done <"$source/cmake/debian/changelog")
[ "$debian" = "$releases" ] || fail "cmake/debian/changelog has:"$'\n'"$debian"$'\n'"CHANGELOG.md's releases:"$'\n'"$releases"

echo "version $version: $pages manual pages, $(wc -l <<<"$releases") releases in both changelogs"

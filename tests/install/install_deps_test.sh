#!/usr/bin/env bash
# tools/install-deps.sh on a machine that has none of the tools it looks
# for, installing nothing: stand-ins for apt-get, sudo and id on a PATH of
# their own record what it runs. As root it runs apt-get itself; as another
# user, through sudo; with neither it prints the command to run as root and
# fails, running nothing.
# Usage: install_deps_test.sh SOURCE_DIR
set -euo pipefail
export LC_ALL=C
script=$1/tools/install-deps.sh
bash=$(command -v bash)
envcmd=$(command -v env)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $* frontend=${DEBIAN_FRONTEND:-}" >>"$LOG"
EOF
cat >"$work/bin/id" <<'EOF'
#!/bin/sh
[ "$1" = -u ] && echo "$STUB_UID"
EOF
cat >"$work/bin/sudo" <<EOF
#!/bin/sh
echo "sudo \$*" >>"\$LOG"
exec $envcmd "\$@"
EOF
chmod +x "$work/bin/"*
mkdir "$work/nosudo"
ln -s "$work/bin/apt-get" "$work/bin/id" "$work/nosudo/"

# run UID BIN: the script with only the stand-ins in BIN on its PATH; sets
# status, out, err and log.
run() {
    : >"$work/log"
    status=0
    "$envcmd" -i PATH="$2" LOG="$work/log" STUB_UID="$1" "$bash" "$script" \
        >"$work/out" 2>"$work/err" </dev/null || status=$?
    out=$(cat "$work/out") err=$(cat "$work/err") log=$(cat "$work/log")
}

run 0 "$work/nosudo"
[ "$status" = 0 ] || fail "as root: status $status: $err"
packages=${out#installing: }
[ "$out" = "installing: $packages" ] || fail "as root, the script says: $out"
for package in cmake make g++ clang libc++-dev libc++abi-dev mandoc; do
    [[ " $packages " == *" $package "* ]] || fail "as root, $package is not installed: $packages"
done
expected="apt-get update -qq frontend=
apt-get install -y -qq $packages frontend=noninteractive"
[ "$log" = "$expected" ] || fail "as root, ran:"$'\n'"$log"$'\n'"expected:"$'\n'"$expected"

run 1000 "$work/bin"
[ "$status" = 0 ] || fail "with sudo: status $status: $err"
[ "$out" = "installing: $packages" ] || fail "with sudo, the script says: $out"
expected="sudo apt-get update -qq
apt-get update -qq frontend=
sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $packages
apt-get install -y -qq $packages frontend=noninteractive"
[ "$log" = "$expected" ] || fail "with sudo, ran:"$'\n'"$log"$'\n'"expected:"$'\n'"$expected"

run 1000 "$work/nosudo"
[ "$status" = 1 ] || fail "without root or sudo: status $status"
[ -z "$log" ] || fail "without root or sudo, ran: $log"
expected="$script: not root, and there is no sudo; as root, run:
  apt-get update && apt-get install -y $packages"
[ "$err" = "$expected" ] || fail "without root or sudo, the script says:"$'\n'"$err"$'\n'"expected:"$'\n'"$expected"

echo "installs as root, through sudo, or prints: apt-get install -y $packages"

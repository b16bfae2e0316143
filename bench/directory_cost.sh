#!/usr/bin/env bash
# What a large output directory costs an extraction:
#
#   bench/directory_cost.sh         (RUNS=5, DIR=build-bench/directory_cost by default)
#   QUILLOW=/other/quillow RUNS=3 bench/directory_cost.sh
#
# One archive of 2,000 entries, each a stored data fork of 64 bytes, is
# extracted with 2,000 typed names (F0000 to F1999, so every delete finds
# nothing and every create makes a new file) into
#   empty/   a directory holding only the archive, and
#   full/    one that also holds 50,000 unrelated files,
# in alternating rounds; each round starts from the same directory (the
# 2,000 outputs are removed outside the timing). It prints the median
# seconds of each and their ratio, and checks the outputs (count, bytes).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
dir=${DIR:-$root/build-bench/directory_cost}
forks=2000
others=50000

if [ -z "${QUILLOW:-}" ] && { [ ! -x "$root/build-bench/bench/make_bench_archive" ] || [ ! -x "$root/build-bench/quillow" ]; }; then
  (cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
fi
[ -x "$root/build-bench/bench/make_bench_archive" ] ||
  (cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench --target make_bench_archive >/dev/null)
quillow=${QUILLOW:-$root/build-bench/quillow}
make_archive=$root/build-bench/bench/make_bench_archive

rm -rf "$dir"
mkdir -p "$dir/empty" "$dir/full"
cd "$dir"
"$make_archive" forks "$forks" ARCH.SIT
cp ARCH.SIT empty/ARCH.SIT
cp ARCH.SIT full/ARCH.SIT
seq -f 'other%05g.dat' 0 $((others - 1)) | (cd full && xargs touch)
seq -f 'F%04g' 0 $((forks - 1)) > names
echo "machine: $(nproc) cores, $(uname -r); quillow: $quillow; directory: $dir ($(df -T . | awk 'NR==2 {print $2}'))"

# One timed extraction into $1; prints its seconds.
run_once() {
  local start end
  sync
  start=$(date +%s%N)
  (cd "$1" && "$quillow" /- E ARCH < ../names > /dev/null 2> ../screen)
  end=$(date +%s%N)
  local made
  made=$(find "$1" -maxdepth 1 -name 'F*' -size 64c | wc -l)
  if [ "$made" -ne "$forks" ] || [ "$(grep -c 'File written' screen)" -ne "$forks" ]; then
    echo "$1: $made of $forks files written" >&2
    exit 1
  fi
  find "$1" -maxdepth 1 -name 'F*' -delete
  echo $(( (end - start) / 1000 ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] / 1e6 }'; }

: > empty.times
: > full.times
for _ in $(seq "$runs"); do
  run_once empty >> empty.times
  run_once full >> full.times
done
empty=$(median < empty.times)
full=$(median < full.times)
echo "$forks forks into an empty directory:        ${empty} s (median of $runs)"
echo "$forks forks into one of $others files:   ${full} s (median of $runs)"
awk -v e="$empty" -v f="$full" 'BEGIN { printf "ratio full/empty: %.2f\n", f / e }'

#!/usr/bin/env bash
# Times whole extractions against ncompress's decoder, on the local disk:
#
#   bench/compare.sh              (RUNS=7, DIR=build-bench/compare by default)
#   RUNS=9 DIR=/some/local/dir bench/compare.sh
#
# From the binary corpus (the regular files of /usr/bin, 32 MB) it makes one
# single-fork archive per method with the archive builder, the method-2 fork
# holding compress -b14's own stream of the same data. Then, in alternating
# rounds, it times:
#   quillow /- E BINM<m>.SIT < names   (the bare fork into OUT.BIN, in DIR)
#   compress -d -c BIN.Z > OUTZ.BIN    (the same LZW stream, the same disk)
# and prints the medians, quillow/compress for LZW, each method against the
# I/O floor (method 0: reads and writes only), quillow's peak resident
# memory for a 1 MB and a 32 MB fork, and the system calls of one LZW run.
# Every output is compared with the corpus (cmp), outside the timing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-7}
dir=${DIR:-$root/build-bench/compare}
size=$((32 << 20))
small=$((1 << 20))

command -v compress >/dev/null || { echo "compress is missing: apt-get install ncompress" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 1; }
if [ ! -x "$root/build-bench/bench/make_bench_archive" ] || [ ! -x "$root/build-bench/quillow" ]; then
  (cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
fi
quillow=$root/build-bench/quillow
make_archive=$root/build-bench/bench/make_bench_archive

mkdir -p "$dir"
cd "$dir"
echo "machine: $(nproc) cores, $(uname -m); quillow: $quillow; directory: $dir ($(df -T . | awk 'NR==2 {print $2}'))"
for prefix in BIN BIN1M; do
  bytes=$size
  [ "$prefix" = BIN1M ] && bytes=$small
  "$make_archive" corpus binary "$bytes" "$prefix.DAT"
  # compress exits with 2 when the output is larger than the input.
  compress -b14 -c < "$prefix.DAT" > "$prefix.Z" || [ $? = 2 ]
  "$make_archive" archives "$prefix.DAT" . "$prefix" "$prefix.Z" >/dev/null
done
echo OUT.BIN > names

# One timed run; its output file is removed first and compared afterwards.
elapsed() {  # command... -> seconds on stdout
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}
run_quillow() { "$quillow" /- E "$1" < names > /dev/null 2>&1; }
run_compress() { compress -d -c "$1" > OUTZ.BIN; }

declare -A times
jobs=(M0 M1 M2 M3 Z)
one() {
  # The last run's 32 MB go to the disk first (sync, untimed), so that their
  # writeback does not fall into this run.
  rm -f OUTZ.BIN OUT.BIN
  sync
  case $1 in
    Z) times[Z]+="$(elapsed run_compress BIN.Z) "
       cmp -s OUTZ.BIN BIN.DAT || { echo "compress -d output differs from the corpus" >&2; exit 1; } ;;
    *) times[$1]+="$(elapsed run_quillow "BIN$1.SIT") "
       cmp -s OUT.BIN BIN.DAT || { echo "quillow E BIN$1.SIT output differs from the corpus" >&2; exit 1; } ;;
  esac
}
# Warm the page cache with one untimed round, then alternate: forward in
# even rounds, backward in odd ones.
for job in "${jobs[@]}"; do one "$job"; done
times=()
for ((round = 0; round < runs; ++round)); do
  if ((round % 2 == 0)); then order=("${jobs[@]}"); else order=(Z M3 M2 M1 M0); fi
  for job in "${order[@]}"; do one "$job"; done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A med
for job in "${jobs[@]}"; do med[$job]=$(echo "${times[$job]}" | median); done

names=([0]="stored (I/O floor)" [1]="RLE90" [2]="LZW" [3]="Huffman")
echo
echo "32 MB fork of the binary corpus, medians of $runs alternating runs (all outputs equal the corpus):"
printf '  %-40s %9s %10s %9s\n' "" "seconds" "MB/s" "/floor"
for m in 0 1 2 3; do
  t=${med[M$m]}
  printf '  %-40s %9.4f %10.1f %9.2f\n' "quillow E, method $m ${names[$m]}" "$t" \
    "$(awk -v t="$t" -v s=$size 'BEGIN { print s / t / 1e6 }')" "$(awk -v t="$t" -v f="${med[M0]}" 'BEGIN { print t / f }')"
done
printf '  %-40s %9.4f %10.1f\n' "compress -d, the same LZW stream" "${med[Z]}" \
  "$(awk -v t="${med[Z]}" -v s=$size 'BEGIN { print s / t / 1e6 }')"
printf '  LZW quillow/compress: %.3f   LZW/floor: %.3f\n' \
  "$(awk -v a="${med[M2]}" -v b="${med[Z]}" 'BEGIN { print a / b }')" \
  "$(awk -v a="${med[M2]}" -v b="${med[M0]}" 'BEGIN { print a / b }')"
echo "  all runs (s):"
for job in "${jobs[@]}"; do echo "    $job: ${times[$job]}"; done

echo
echo "quillow peak resident memory (/usr/bin/time -v), KB:"
printf '  %-10s %10s %10s\n' method "1 MB" "32 MB"
for m in 0 1 2 3; do
  rss=()
  for prefix in BIN1M BIN; do
    rm -f OUT.BIN
    rss+=("$(/usr/bin/time -v "$quillow" /- E "${prefix}M$m.SIT" < names 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { print $2 }')")
    cmp -s OUT.BIN "$prefix.DAT" || { echo "quillow E ${prefix}M$m.SIT output differs" >&2; exit 1; }
  done
  printf '  %-10s %10s %10s\n' "$m" "${rss[0]}" "${rss[1]}"
done

if command -v strace >/dev/null; then
  echo
  stored=$(( $(stat -c %s BIN.Z) - 3 ))
  echo "system calls of quillow E BINM2.SIT (LZW, $stored stored bytes: $(( (stored + 511) / 512 )) blocks of 512; $(( size / 512 )) chunks):"
  rm -f OUT.BIN
  strace -f -c -o strace.txt "$quillow" /- E BINM2.SIT < names > /dev/null 2>&1
  awk 'NR > 2 && $1 !~ /^-/ && $NF != "total" { printf "  %-16s %8s\n", $NF, $4 }' strace.txt
fi

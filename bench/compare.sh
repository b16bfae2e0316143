#!/usr/bin/env bash
# Times whole extractions against the I/O floor and three LZW decoders of
# other programs, and the program's start-up against cat's, and checks the
# figures against their targets:
#
#   bench/compare.sh              (RUNS=11, DIR=build-bench/compare by default)
#   RUNS=15 DIR=/some/local/dir SAMPLES=/dir/of/macbinary2.sit bench/compare.sh
#   taskset -c 2,3 bench/compare.sh   (pinned, as the figures in the notes are)
#
# From the binary corpus (32 MB of the regular files of /usr/bin, made by the
# archive builder) it makes one single-fork archive per method, the method-2
# fork holding compress -b14's own stream of the same data. Then, on a warm
# page cache and in alternating rounds, it times side by side:
#   quillow /- E BINM<m>.SIT < names   (the bare fork into OUT.BIN, in DIR)
#   compress -d -c BIN.Z > OUTZ.BIN    (the same LZW stream)
#   gzip -dc BIN.Z > OUTG.BIN          (the same, by gzip's LZW decoder)
#   bsdcat BIN.Z > OUTB.BIN            (the same, by libarchive's)
#   cat BIN.DAT > OUTC.BIN             (the same expanded bytes into a new
#                                       file on the same file system: the
#                                       I/O floor)
#   dd bs=128k of the same into OUTD.BIN  (the same through a user-space
#                                       buffer, read and write: cat may copy
#                                       in the kernel; shown, not a target)
# and prints the medians against their targets; then the system calls of
# each method (strace), quillow's peak resident memory at a 1 MB and a 32 MB
# fork, two runs on a damaged copy of a real LZW archive, and the start-up:
# quillow V SAMPLE against cat SAMPLE.SIT on the bundled sample
# (examples/SAMPLE.SIT), whole processes side by side in STARTUP_RUNS
# (default 301) alternating runs. Every output of a timed run is compared
# with the corpus (cmp), outside the timing.
#
# Nothing outside the repository is read but the corpus source and, through
# SAMPLES (default: ../shared/samples beside the source tree), macbinary2.sit;
# without it the damaged-archive runs are skipped with the reason.
# Exit status: 0 when every target is met, 3 when one is missed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-11}
startup_runs=${STARTUP_RUNS:-301}
dir=${DIR:-$root/build-bench/compare}
samples=${SAMPLES:-$root/../shared/samples}
size=$((32 << 20))
small=$((1 << 20))

command -v compress >/dev/null || { echo "compress is missing: apt-get install ncompress" >&2; exit 1; }
command -v gzip >/dev/null || { echo "gzip is missing: apt-get install gzip" >&2; exit 1; }
command -v bsdcat >/dev/null || { echo "bsdcat is missing: apt-get install libarchive-tools" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 1; }
# Built every time (a no-op when up to date): a binary left from an older
# checkout would be timed in place of the sources'.
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
quillow=$root/build-bench/quillow
make_archive=$root/build-bench/bench/make_bench_archive

missed=0
# check LABEL VALUE LIMIT UNIT: prints the verdict; a miss says by how much.
check() {
  local verdict
  verdict=$(awk -v v="$2" -v l="$3" 'BEGIN { if (v <= l) print "met"; else printf "MISSED by %.3g (%.0f%%)", v - l, (v / l - 1) * 100 }')
  printf '  %-58s %10s  target <= %-8s %s\n' "$1" "$2$4" "$3$4" "$verdict"
  [ "$verdict" = met ] || missed=1
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

mkdir -p "$dir"
cd "$dir"
echo "machine: $(nproc) cores, $(uname -m), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "quillow: $quillow; directory: $dir ($(df -T . | awk 'NR==2 {print $2}'))"
for prefix in BIN BIN1M; do
  bytes=$size
  [ "$prefix" = BIN1M ] && bytes=$small
  "$make_archive" corpus binary "$bytes" "$prefix.DAT"
  # compress exits with 2 when the output is larger than the input.
  compress -b14 -c < "$prefix.DAT" > "$prefix.Z" || [ $? = 2 ]
  "$make_archive" archives "$prefix.DAT" . "$prefix" "$prefix.Z" >/dev/null
done
echo OUT.BIN > names

elapsed() {  # command... -> seconds on stdout
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}
run_quillow() { "$quillow" /- E "$1" < names > /dev/null 2>&1; }
run_compress() { compress -d -c "$1" > OUTZ.BIN; }
run_gzip() { gzip -dc "$1" > OUTG.BIN; }
run_bsdcat() { bsdcat "$1" > OUTB.BIN; }
run_cat() { cat "$1" > OUTC.BIN; }
run_dd() { dd if="$1" of=OUTD.BIN bs=128k status=none; }
run_damaged() { timeout 120 "$quillow" /- E "$1" < names > "$2" 2>&1 || true; }

declare -A times
jobs=(C D M0 M1 M2 M3 Z G B)
# One timed run; its output file is removed first and compared afterwards.
one() {
  # The last run's 32 MB go to the disk first (sync, untimed), so that their
  # writeback does not fall into this run.
  rm -f OUTZ.BIN OUTG.BIN OUTB.BIN OUT.BIN OUTC.BIN OUTD.BIN
  sync
  case $1 in
    C) times[C]+="$(elapsed run_cat BIN.DAT) "
       cmp -s OUTC.BIN BIN.DAT || { echo "cat output differs from the corpus" >&2; exit 1; } ;;
    D) times[D]+="$(elapsed run_dd BIN.DAT) "
       cmp -s OUTD.BIN BIN.DAT || { echo "dd output differs from the corpus" >&2; exit 1; } ;;
    Z) times[Z]+="$(elapsed run_compress BIN.Z) "
       cmp -s OUTZ.BIN BIN.DAT || { echo "compress -d output differs from the corpus" >&2; exit 1; } ;;
    G) times[G]+="$(elapsed run_gzip BIN.Z) "
       cmp -s OUTG.BIN BIN.DAT || { echo "gzip -dc output differs from the corpus" >&2; exit 1; } ;;
    B) times[B]+="$(elapsed run_bsdcat BIN.Z) "
       cmp -s OUTB.BIN BIN.DAT || { echo "bsdcat output differs from the corpus" >&2; exit 1; } ;;
    *) times[$1]+="$(elapsed run_quillow "BIN$1.SIT") "
       cmp -s OUT.BIN BIN.DAT || { echo "quillow E BIN$1.SIT output differs from the corpus" >&2; exit 1; } ;;
  esac
}
# Warm the page cache with one untimed round, then alternate: forward in
# even rounds, backward in odd ones.
for job in "${jobs[@]}"; do one "$job"; done
times=()
for ((round = 0; round < runs; ++round)); do
  if ((round % 2 == 0)); then order=("${jobs[@]}"); else order=(B G Z M3 M2 M1 M0 D C); fi
  for job in "${order[@]}"; do one "$job"; done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A med
for job in "${jobs[@]}"; do med[$job]=$(echo "${times[$job]}" | median); done

declare -A label=([C]="cat of the expanded bytes (I/O floor)" [D]="dd bs=128k of the same (read + write)" [M0]="quillow E, method 0 stored" [M1]="quillow E, method 1 RLE90"
                  [M2]="quillow E, method 2 LZW" [M3]="quillow E, method 3 Huffman" [Z]="compress -d, the same LZW stream"
                  [G]="gzip -dc, the same LZW stream" [B]="bsdcat, the same LZW stream")
echo
echo "32 MB fork of the binary corpus, medians of $runs alternating runs (all outputs equal the corpus):"
printf '  %-40s %9s %10s %9s\n' "" "seconds" "MB/s" "/cat"
for job in "${jobs[@]}"; do
  t=${med[$job]}
  printf '  %-40s %9.4f %10.1f %9.2f\n' "${label[$job]}" "$t" \
    "$(awk -v t="$t" -v s=$size 'BEGIN { print s / t / 1e6 }')" "$(ratio "$t" "${med[C]}")"
done
echo "  all runs (s):"
for job in "${jobs[@]}"; do echo "    $job: ${times[$job]}"; done
if command -v strace >/dev/null; then
  strace -f -c -o strace-cat.txt cat BIN.DAT > OUTC.BIN
  echo "  cat's copying calls: $(awk 'NR > 2 && $NF ~ /^(read|write|copy_file_range|sendfile|splice)$/ { printf "%s %s, ", $NF, $4 }' strace-cat.txt)"
fi
echo
echo "targets:"
check "LZW: quillow / compress -d" "$(ratio "${med[M2]}" "${med[Z]}")" 0.33 x
check "LZW: quillow / gzip -dc" "$(ratio "${med[M2]}" "${med[G]}")" 0.30 x
check "LZW: quillow / bsdcat" "$(ratio "${med[M2]}" "${med[B]}")" 0.30 x
check "stored: quillow / cat" "$(ratio "${med[M0]}" "${med[C]}")" 1.2 x
check "RLE90: quillow / cat" "$(ratio "${med[M1]}" "${med[C]}")" 2 x
check "Huffman: quillow / cat" "$(ratio "${med[M3]}" "${med[C]}")" 4.5 x
huffman_stretch=$(ratio "${med[M3]}" "${med[C]}")
echo "  (Huffman's stretch target, 4x cat: $(awk -v v="$huffman_stretch" 'BEGIN { print (v <= 4) ? "met" : "not met" }'))"

if command -v strace >/dev/null; then
  echo
  echo "system calls of quillow /- E BINM<m>.SIT (strace -c, all calls; then per file by strace -y):"
  for m in 0 1 2 3; do
    rm -f OUT.BIN
    strace -f -c -o "strace-M$m.txt" "$quillow" /- E "BINM$m.SIT" < names > /dev/null 2>&1
    echo "  method $m: $(awk 'NR > 2 && $1 !~ /^-/ && $NF ~ /^(read|write|pread64|pwrite64|lseek|fallocate|ftruncate|total)$/ { printf "%s %s, ", $NF, $4 }' "strace-M$m.txt")(all: DIR/strace-M$m.txt)"
  done
  for m in 0 1 2 3; do
    rm -f OUT.BIN
    strace -f -y -e trace=read,write,pread64,pwrite64,readv,writev,preadv,pwritev -o "trace-M$m.txt" \
      "$quillow" /- E "BINM$m.SIT" < names > /dev/null 2>&1
    cmp -s OUT.BIN BIN.DAT || { echo "quillow E BINM$m.SIT under strace: output differs" >&2; exit 1; }
    archive=$(stat -c %s "BINM$m.SIT")
    reads=$(grep -cE "^[0-9 ]*(read|pread64|readv|preadv)\([0-9]+<[^>]*/BINM$m\.SIT>" "trace-M$m.txt" || true)
    writes=$(grep -cE "^[0-9 ]*(write|pwrite64|writev|pwritev)\([0-9]+<[^>]*/OUT\.BIN>" "trace-M$m.txt" || true)
    check "method $m: reads of the archive ($archive bytes)" "$reads" $((archive / 32768 + 16)) ""
    check "method $m: writes to OUT.BIN ($size bytes)" "$writes" $((size / 32768 + 16)) ""
  done
else
  echo; echo "system calls: skipped (strace is missing: apt-get install strace)"
fi

echo
echo "quillow peak resident memory (/usr/bin/time -v), KB:"
printf '  %-10s %10s %10s\n' method "1 MB" "32 MB"
for m in 0 1 2 3; do
  rss=()
  for prefix in BIN1M BIN; do
    kb=""
    for ((round = 0; round < 3; ++round)); do
      rm -f OUT.BIN
      kb+="$(/usr/bin/time -v "$quillow" /- E "${prefix}M$m.SIT" < names 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { print $2 }') "
      cmp -s OUT.BIN "$prefix.DAT" || { echo "quillow E ${prefix}M$m.SIT output differs" >&2; exit 1; }
    done
    rss+=("$(echo "$kb" | median)")
  done
  printf '  %-10s %10s %10s   (medians of 3)\n' "$m" "${rss[0]}" "${rss[1]}"
  check "method $m: peak resident memory, 32 MB fork" "${rss[1]}" 4096 " KB"
  # "The same": what a run maps beyond the fork's own needs varies by a few
  # hundred KB; a buffer that grows with the fork would show megabytes.
  check "method $m: growth from the 1 MB to the 32 MB fork" "$((rss[1] - rss[0]))" 256 " KB"
done

echo
if [ -r "$samples/macbinary2.sit" ]; then
  # Byte 235 of the wrapped archive is the second byte of the first entry's
  # resource fork length: FFh states 16 MB more than the fork holds, and the
  # decoder reads on past the end of the file. Bytes 234 and 235 both FFh
  # state about 4 GB; the 64 MB file-size limit then ends the run.
  "$make_archive" wrap "$samples/macbinary2.sit" DAMAGED.SIT 235=FF
  "$make_archive" wrap "$samples/macbinary2.sit" DAMAGED4G.SIT 234=FF 235=FF
  stated=$((0x00FF4169))
  damaged_times=""
  for ((round = 0; round < 3; ++round)); do
    rm -f OUT.BIN
    damaged_times+="$(elapsed run_damaged DAMAGED.SIT damaged.txt) "
    [ "$(stat -c %s OUT.BIN)" = "$stated" ] || { echo "damaged archive: OUT.BIN is not the stated $stated bytes" >&2; exit 1; }
  done
  echo "damaged macbinary2.sit (first fork states $stated bytes), 3 runs (s): $damaged_times"
  check "damaged archive, first fork extracted: median seconds" "$(echo "$damaged_times" | median)" 0.5 " s"
  rm -f OUT.BIN
  t=$(elapsed bash -c 'ulimit -f 65536; timeout 120 "$1" /- E DAMAGED4G.SIT < names > damaged4g.txt 2>&1 || true' _ "$quillow")
  last=$(tr -d '\r' < damaged4g.txt | grep -v '^$' | grep -v '^Quillow done\.$' | tail -n 1)
  if [ "$last" = "Short write.  Disc full?" ]; then
    check "4 GB statement, 64 MB file-size limit: seconds to the end" "$t" 2 " s"
  else
    echo "  4 GB statement, 64 MB file-size limit: ends with \"$last\" (not \"Short write.  Disc full?\") after $t s: MISSED"
    missed=1
  fi
else
  echo "damaged archive: skipped ($samples/macbinary2.sit is not there; set SAMPLES to its folder)"
fi

echo
# Start-up: a listing of the bundled sample against cat of the same file,
# whole processes, alternating. Times in microseconds, by the shell's clock
# around each run (the same cost for both).
cp "$root/examples/SAMPLE.SIT" SAMPLE.SIT
usec() { local t=${1/./}; echo $((10#$t)); }
quillow_startup=()
cat_startup=()
for ((round = 0; round < startup_runs; ++round)); do
  start=$EPOCHREALTIME; "$quillow" V SAMPLE > /dev/null 2>&1; end=$EPOCHREALTIME
  quillow_startup+=($(($(usec "$end") - $(usec "$start"))))
  start=$EPOCHREALTIME; cat SAMPLE.SIT > /dev/null; end=$EPOCHREALTIME
  cat_startup+=($(($(usec "$end") - $(usec "$start"))))
done
q_med=$(echo "${quillow_startup[*]}" | median)
c_med=$(echo "${cat_startup[*]}" | median)
echo "start-up, medians of $startup_runs alternating runs: quillow V SAMPLE $q_med us, cat SAMPLE.SIT $c_med us"
if command -v readelf >/dev/null; then
  echo "  quillow needs: $(readelf -d "$quillow" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
fi
check "start-up: quillow V SAMPLE / cat SAMPLE.SIT" "$(ratio "$q_med" "$c_med")" 1.3 x

echo
if ((missed)); then echo "some targets missed (see above)"; exit 3; fi
echo "all targets met"

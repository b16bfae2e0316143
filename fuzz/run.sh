#!/usr/bin/env bash
# Runs every fuzz target for the given number of seconds each (default 60),
# one after the other, starting from its committed corpus and regressions.
# New inputs go to a working corpus under the build directory, never into
# fuzz/corpus; a crash, a hang or a failed property leaves its input in
# $BUILD/fuzz-artifacts/NAME/ and makes the script fail.
# Needs the fuzz build: cmake --preset fuzz && cmake --build --preset fuzz
# Environment: QUILLOW_FUZZ_BUILD (default build-fuzz), QUILLOW_FUZZ_JOBS
# (parallel workers per target, default 1).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
root="$(pwd)"
build="$(cd "${QUILLOW_FUZZ_BUILD:-build-fuzz}" 2>/dev/null && pwd || echo "${QUILLOW_FUZZ_BUILD:-build-fuzz}")"
jobs="${QUILLOW_FUZZ_JOBS:-1}"
targets=()
for source in fuzz/*_fuzz.cpp; do
  name="$(basename "$source" _fuzz.cpp)"
  targets+=("$name")
done

failed=()
for name in "${targets[@]}"; do
  binary="$build/fuzz/fuzz_$name"
  if [ ! -x "$binary" ]; then
    echo "fuzz/run.sh: $binary is missing; build the fuzz preset first" >&2
    exit 2
  fi
  work="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts/$name/"
  mkdir -p "$work" "$artifacts" "$root/fuzz/corpus/$name" "$root/fuzz/regressions/$name"
  echo "== $name: $seconds s"
  log="$build/fuzz-artifacts/$name.log"
  touch "$log.start"
  args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
        -artifact_prefix="$artifacts")
  if [ "$jobs" -gt 1 ]; then
    args+=(-jobs="$jobs" -workers="$jobs")
  fi
  # Run from the artifacts directory: with several jobs libFuzzer writes a
  # log per job into the current directory.
  rm -f "$artifacts"fuzz-*.log
  status=0
  (cd "$artifacts" && "$binary" "${args[@]}" "$work" "$root/fuzz/corpus/$name" "$root/fuzz/regressions/$name") \
    >"$log" 2>&1 || status=$?
  logs=("$log")
  [ "$jobs" -gt 1 ] && logs=("$artifacts"fuzz-*.log)
  grep -hE '^#[0-9]+.*DONE|stat::number_of_executed_units' "${logs[@]}" 2>/dev/null || true
  # A finding leaves its input behind, whether or not the exit status shows it.
  findings="$(find "$artifacts" -maxdepth 1 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) -newer "$log.start" | wc -l)"
  if [ "$status" -ne 0 ] || [ "$findings" -gt 0 ]; then
    echo "!! $name failed; see $log and $artifacts" >&2
    tail -30 "$log" >&2
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz/run.sh: failures in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz/run.sh: ${#targets[@]} targets ran $seconds s each without a finding"

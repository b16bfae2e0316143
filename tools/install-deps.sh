#!/usr/bin/env bash
# Installs what building and testing need, and only what is missing.
# Debian or Ubuntu; needs root (or sudo) when something must be installed.
set -euo pipefail

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v clang++ >/dev/null || need+=(clang)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v compress >/dev/null || need+=(ncompress)
command -v groff >/dev/null || need+=(groff-base)  # the manual page test
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)  # the Debian package's Depends
if [ "${QUILLOW_FUZZ_DEPS:-0}" = 1 ]; then
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
fi
if [ "${QUILLOW_PACKAGE_DEPS:-0}" = 1 ]; then
  # The Debian package test runs both when they are there.
  command -v lintian >/dev/null || need+=(lintian)
  command -v hardening-check >/dev/null || need+=(devscripts)
fi
if [ "${QUILLOW_BENCH_DEPS:-0}" = 1 ]; then
  # The bench preset (Google Benchmark) and bench/compare.sh (/usr/bin/time,
  # strace, and gzip and bsdcat as LZW peers).
  [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
  [ -x /usr/bin/time ] || need+=(time)
  command -v strace >/dev/null || need+=(strace)
  command -v gzip >/dev/null || need+=(gzip)
  command -v bsdcat >/dev/null || need+=(libarchive-tools)
fi
if [ "${QUILLOW_WINDOWS_DEPS:-0}" = 1 ]; then
  # The windows preset: mingw-w64, GoogleTest's sources, Wine for the tests.
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(mingw-w64)
  [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
  [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null || need+=(wine64)
fi

if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  echo "installing: ${need[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" </dev/null
fi

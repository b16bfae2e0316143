#!/usr/bin/env bash
# Installs what building and testing need, and only what is missing.
# Debian or Ubuntu. Installing runs apt-get as root directly, as another user
# through sudo; without either it prints the command to run as root and
# exits with status 1.
set -euo pipefail

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)  # cmake only recommends it
command -v g++ >/dev/null || need+=(g++)
# The strict preset: clang++ with libc++, and GoogleTest built from its
# sources for it (Debian's libgtest.a is built with libstdc++).
if ! command -v clang++ >/dev/null; then
  need+=(clang libc++-dev libc++abi-dev)
else
  probe=$(mktemp -d)
  printf '#include <string>\nint main() { return static_cast<int>(std::string("x").size()) - 1; }\n' >"$probe/probe.cpp"
  clang++ -stdlib=libc++ "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 || need+=(libc++-dev libc++abi-dev)
  rm -rf "$probe"
fi
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v compress >/dev/null || need+=(ncompress)
command -v hformat >/dev/null || need+=(hfsutils)  # BinHex and MacBinary made independently for quillow-wrap's tests
command -v groff >/dev/null || need+=(groff-base)  # the manual page test
command -v mandoc >/dev/null || need+=(mandoc)  # the manual page test's lint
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
  [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null || need+=(wine64)
fi

if [ "${QUILLOW_CROSS_DEPS:-0}" = 1 ]; then
  # The cross presets CI runs: Debian's cross compilers, qemu-user, GoogleTest's sources.
  for triple in i686-linux-gnu s390x-linux-gnu; do
    command -v "$triple-g++" >/dev/null || need+=("g++-$triple")
  done
  command -v qemu-s390x-static >/dev/null || need+=(qemu-user-static)
  [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
fi

[ ${#need[@]} -gt 0 ] || exit 0
echo "installing: ${need[*]}"
if [ "$(id -u)" = 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" </dev/null
elif command -v sudo >/dev/null; then
  # sudo resets the environment: the frontend is passed as its argument.
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" </dev/null
else
  echo "$0: not root, and there is no sudo; as root, run:" >&2
  echo "  apt-get update && apt-get install -y ${need[*]}" >&2
  exit 1
fi

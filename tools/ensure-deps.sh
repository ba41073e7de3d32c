#!/usr/bin/env bash
# Finds what the build and the tests need and, as root, installs what is missing
# from Debian's packages. Otherwise it names the packages to install and fails.
# `ensure-deps.sh reader`: what the reader, its backdrop and `make run` need
# (the compiler, CMake, Ninja, utf8proc). With no argument: also what `make
# test`, `make docs` and `make package` need (GoogleTest, libvterm; the
# package is built and unpacked with dpkg's tools).
# `ensure-deps.sh bench` also wants Google Benchmark, for `make bench` only.
# `ensure-deps.sh fuzz` also wants the fuzzing compiler: clang 16 with its
# libFuzzer runtime (the libstdc++ here gives std::source_location to clang 15
# and later only).
set -euo pipefail

missing=()
have() { command -v "$1" >/dev/null 2>&1; }
have cmake || missing+=(cmake)
have ninja || missing+=(ninja-build)
have g++ || missing+=(g++)
[ -f /usr/include/utf8proc.h ] || missing+=(libutf8proc-dev)
if [ "${1:-}" != reader ]; then
  have pkg-config || missing+=(pkg-config)
  [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  [ -f /usr/include/gmock/gmock.h ] || missing+=(libgmock-dev)
  if ! { have pkg-config && pkg-config --exists vterm; }; then missing+=(libvterm-dev); fi
  have dpkg-deb || missing+=(dpkg)
fi
if [ "${1:-}" = bench ]; then
  [ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
fi
if [ "${1:-}" = fuzz ]; then
  have clang++-16 || missing+=(clang-16)
  dpkg -s libclang-rt-16-dev >/dev/null 2>&1 || missing+=(libclang-rt-16-dev)
fi

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && have apt-get; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Missing packages; install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

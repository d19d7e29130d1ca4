#!/bin/sh
# Builds everything and runs every test: the sanitized build (AddressSanitizer
# and UndefinedBehaviorSanitizer), the release build with its static stub, the
# Windows stub under wine, the ARM stubs under qemu-user, DOS programs in
# DOSBox under Xvfb, and a short run of every fuzz target.
set -e
cd "$(dirname "$0")/.."
scripts/deps.sh windows arm dos
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
ctest --preset test -j "$jobs"
cmake --preset release -DZERITH_WINDOWS_TESTS=ON \
  -DZERITH_ARM_STUBS=ON >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"
scripts/fuzz.sh 10

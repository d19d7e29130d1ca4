#!/bin/sh
# Makes the installer's pictures in docs/pictures/ (shown in the README) anew
# from a real run: the release build's installer of sample/, in a
# pseudo-terminal. The test Pictures.MatchTheCommittedOnes checks that they
# still match.
set -e
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target zerith-pictures
mkdir -p docs/pictures
build/release/tests/zerith-pictures docs/pictures

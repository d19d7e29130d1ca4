#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a while (seconds,
# default 10) from its committed corpus. New inputs go to a scratch directory,
# so the committed corpus stays as it is.
# Usage: scripts/fuzz.sh [seconds]
set -e
cd "$(dirname "$0")/.."
seconds=${1:-10}
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for corpus in fuzz/corpus/*/; do
  target=$(basename "$corpus")
  mkdir -p "$scratch/$target"
  echo "fuzzing $target for ${seconds}s"
  # Whole chunks are slow to parse optimally under the sanitizers; short
  # inputs reach the same code.
  build/fuzz/fuzz/"$target" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=4096 \
    -print_final_stats=1 "$scratch/$target" "$corpus" 2>&1 | grep -E "stat::number_of_executed_units|ERROR|SUMMARY|Test unit written" || true
  # libFuzzer leaves crash-* files in the working directory on a finding.
  if ls crash-* leak-* timeout-* >/dev/null 2>&1; then
    echo "fuzzing $target found a failing input" >&2
    exit 1
  fi
done

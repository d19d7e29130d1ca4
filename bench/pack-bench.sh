#!/bin/sh
# Packing speed and size of zerith-pack against the common compressors, on the
# same files. Usage: bench/pack-bench.sh [--quick] [BUILD_DIR] [CORPUS_DIR]
# --quick runs only zerith-pack on one thread and lz4 -12, side by side.
# BUILD_DIR holds zerith-pack and zerith-stub (a Release build; default
# build/bench, the bench preset's). CORPUS_DIR (default: the build's
# ZERITH_CORPUS_DIR, normally ../shared/corpus beside the repository) is
# packed whole, and every regular file in it is fed to the other tools one by
# one. The compressors run on one thread; zerith-pack on one and on all.
# Last, the packer's peak memory on all cores for one file at the size limit,
# 2 GiB - 1 bytes: sparse, and (without --quick) incompressible, which takes
# 2 GB of disk in the temporary directory (/usr/bin/time, Debian's "time").
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
quick=0
if [ "${1:-}" = --quick ]; then quick=1; shift; fi
build=${1:-$here/build/bench}
corpus=${2:-$(sed -n 's/^ZERITH_CORPUS_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null)}
if [ ! -x "$build/zerith-pack" ] || [ ! -d "$corpus" ]; then
  echo "pack-bench: need zerith-pack in '$build' and a corpus in '$corpus'" >&2
  exit 1
fi
work=$(mktemp -d /tmp/pack-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM

now() { date +%s.%N; }
files=$(find "$corpus" -type f | LC_ALL=C sort)
input=0
for f in $files; do input=$((input + $(stat -c %s "$f"))); done
stub=$(stat -c %s "$build/zerith-stub")

printf '%s\n' "corpus: $corpus, $(echo "$files" | wc -l) files, $input bytes"
printf '%-16s %12s %8s %10s\n' tool bytes ratio 'MB/s'
row() {  # name bytes seconds
  awk -v n="$1" -v b="$2" -v s="$3" -v i="$input" \
    'BEGIN { printf "%-16s %12d %8.4f %10.2f\n", n, b, b / i, i / s / 1e6 }'
}

threads_list="1 $(nproc)"
if [ $quick = 1 ]; then threads_list=1; fi

for threads in $threads_list; do
  start=$(now)
  "$build/zerith-pack" -j "$threads" --title Bench -o "$work/bench.run" "$corpus" 2>/dev/null
  end=$(now)
  size=$(($(stat -c %s "$work/bench.run") - stub))
  row "zerith-pack -j$threads" "$size" "$(echo "$end - $start" | bc)"
done

compressor() {  # the command line, as words
  total=0
  start=$(now)
  for f in $files; do
    n=$("$@" -c < "$f" | wc -c)
    total=$((total + n))
  done
  end=$(now)
  row "$1 $2" "$total" "$(echo "$end - $start" | bc)"
}

if [ $quick = 0 ]; then compressor gzip -9; fi
compressor lz4 -12
if [ $quick = 0 ]; then
  compressor zstd -19 --single-thread
  compressor xz -6 -T1
fi

# Files are read and compressed in batches of chunks, so the peak stays the
# same whatever the file sizes. Zeros give the smallest streams; repeats of a
# random block the largest, since chunks never refer to one another.
limit=2147483647
mkdir "$work/limit"
peak() {  # what the file holds
  /usr/bin/time -f '%M %e' -o "$work/time" \
    "$build/zerith-pack" --title Limit -o "$work/limit.run" "$work/limit" 2>/dev/null
  rm -f "$work/limit.run"
  read -r kb seconds < "$work/time"
  printf 'zerith-pack -j%s, one file of %s bytes, %s: peak %s kB resident, %s s\n' \
    "$(nproc)" "$limit" "$1" "$kb" "$seconds"
}
truncate -s "$limit" "$work/limit/LIMIT.BIN"
peak "sparse (zeros)"
if [ $quick = 0 ]; then
  head -c 16777216 /dev/urandom > "$work/block"
  for _ in $(seq 128); do cat "$work/block"; done | head -c "$limit" > "$work/limit/LIMIT.BIN"
  rm -f "$work/block"
  peak "incompressible"
fi

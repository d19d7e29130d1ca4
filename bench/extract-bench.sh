#!/bin/bash
# Extraction throughput of two trees, side by side in one run:
#   - "mixed": about 100 MB in a few thousand files, 200 bytes to 256 KiB,
#   - "small": about 100 MB in about 20,000 files of 4 to 6 KB,
# each extracted by
#   - ExtractAll in-process (zerith-extract-driver, bench/extract_driver.cc),
#   - the real stub (zerith-stub with the payload appended), run as a user
#     would: the destination typed on standard input; once linked against
#     musl (the default) and once against the system C library,
#   - a makeself installer of the same tree made with --zstd (the peer every
#     figure is given against), run unattended,
#   - tar -xzf and unzip of the same tree,
#   - and, as the floor under all of them, the tree written from memory with
#     a create, a write and a close per file (zerith-write-floor,
#     bench/write_floor.cc), on one thread and on four.
# Every round runs each of them once, in turn, into a fresh directory; a
# figure is the best of the rounds. Then, on the mixed tree, the stub's decode
# loop alone, in memory, in both builds (bench/decode_bench.cc), the stub's
# peak memory during the extraction (/usr/bin/time -v; both trees), and the
# start-up check of the payload's seal (the whole installer read and its
# CRC-32 taken before the first frame), against the same installer unsealed.
#
# What is timed, so that both sides do the same work:
#   - the stub: from the frame its Enter key leaves (the last one before the
#     extraction; the first progress figure follows a frame interval, 1/60 s,
#     later) to the "All Done!" line, so the animated screens around the
#     extraction (whose closing transition is chosen at random) stay out of
#     it, and so does the seal check at start-up;
#   - makeself: its whole run, built with --nomd5 --nocrc so that it runs no
#     check of its archive either; the row "with its CRC and MD5" is the
#     installer makeself makes by default, checked on every run.
#
# The trees are cut from the corpus, read in place: $ZERITH_CORPUS_DIR, else
# the build's ZERITH_CORPUS_DIR (by default ../shared/corpus beside the
# repository).
#
#   bench/extract-bench.sh [build-dir] [megabytes] [rounds]
#
# The build directory (default build/bench, the bench preset's) gets a
# Release build with the benchmarks when it has none yet (no sanitizers:
# figures from a sanitized build mean nothing), build-dir-system the stub
# linked against the system C library. Each tree holds MEGABYTES (default
# 100); ROUNDS defaults to 5.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh" bench
build=${1:-$here/build/bench}
megabytes=${2:-100}
rounds=${3:-5}
work=$(mktemp -d /tmp/zerith-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZERITH_TESTS=OFF -DZERITH_BENCH=ON \
    >"$work/build.log" 2>&1 || { tail -20 "$work/build.log"; exit 1; }
fi
decode_targets="zerith-decode-bench"
grep -q '^ZERITH_STUB_LIBC:STRING=musl' "$build/CMakeCache.txt" &&
  decode_targets="$decode_targets zerith-decode-bench-musl"
cmake --build "$build" --target zerith-stub zerith-extract-driver zerith-write-floor $decode_targets \
  >>"$work/build.log" 2>&1 || { tail -20 "$work/build.log"; exit 1; }
cmake -S "$here" -B "$build-system" -DCMAKE_BUILD_TYPE=Release -DZERITH_TESTS=OFF \
  -DZERITH_STUB_LIBC=system >>"$work/build.log" 2>&1 || { tail -20 "$work/build.log"; exit 1; }
cmake --build "$build-system" --target zerith-stub >>"$work/build.log" 2>&1 ||
  { tail -20 "$work/build.log"; exit 1; }
driver="$build/bench/zerith-extract-driver"
floor="$build/bench/zerith-write-floor"
corpus=${ZERITH_CORPUS_DIR:-$(sed -n 's/^ZERITH_CORPUS_DIR:PATH=//p' "$build/CMakeCache.txt")}
if [ ! -d "$corpus" ]; then
  echo "extract-bench: no corpus in '$corpus'; set ZERITH_CORPUS_DIR" >&2
  exit 1
fi

# A tree: corpus files cut into pieces, spread over nested directories with
# DOS names; fixed seed. Mixed pieces are 200 bytes to 256 KiB (log-uniform),
# small ones 4000 to 6000 bytes (uniform).
make_tree() {
  python3 - "$corpus" "$2" "$megabytes" "$1" <<'PY'
import math, os, random, sys
corpus, tree, megabytes, kind = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
rng = random.Random(20240601)
sources = []
for root, _, names in os.walk(corpus):
    for name in sorted(names):
        if name in ("SHA256SUMS", "SOURCES.md"):
            continue
        sources.append(open(os.path.join(root, name), "rb").read())
def piece_size():
    if kind == "small":
        return rng.randint(4000, 6000)
    return int(math.exp(rng.uniform(math.log(200), math.log(256 * 1024))))
target, total, count = megabytes * 1000 * 1000, 0, 0
while total < target:
    for data in sources:
        at = rng.randrange(max(1, len(data) // 2))
        while at < len(data) and total < target:
            size = piece_size()
            piece = data[at:at + size]
            at += size
            directory = os.path.join(tree, "DIR%02d" % (count % 23), "SUB%02d" % (count % 7))
            os.makedirs(directory, exist_ok=True)
            ext = (".TXT", ".DAT", ".BIN", ".DOC")[count % 4]
            with open(os.path.join(directory, "F%05d%s" % (count, ext)), "wb") as f:
                f.write(piece)
            total += len(piece)
            count += 1
PY
}

best() { sort -n | head -1; }
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }
fresh() { rm -rf "$work/out"; mkdir "$work/out"; sync; }
megabytes_of() { echo "$(($(stat -c %s "$1") / 1000000))"; }

# The stub: destination, Enter; the key after "All Done!" is the end of input.
# Each key read sends the frame as it stands, so the output before the first
# progress figure ("%") ends with the frame of the Enter key, right before the
# extraction starts; the "All Done!" line goes out as soon as it is written,
# since the key read after it sends the frame at once.
dosout=$(echo "C:$work/out" | tr / '\\')
extraction_seconds() {
  python3 -c '
import sys, time
start = end = None
last = None
tail = b""
while True:
    data = sys.stdin.buffer.raw.read(65536)
    if not data:
        break
    now = time.monotonic()
    window = tail + data
    tail = window[-16:]
    if start is None and b"%" in data:
        start = last if last is not None else now
    if end is None and b"All Done!" in window:
        end = now
    last = now
print("%.3f" % (end - start) if start is not None and end is not None else "nan")
'
}
run_stub() { printf '%s\r' "$dosout" | "$1" 2>/dev/null | extraction_seconds; }
run_makeself() { seconds "$1" --quiet --noexec --nox11 --target "$work/out"; }
same_as_tree() {
  cmp <(cd "$2" && find . -type f -exec md5sum {} + | sort -k2) \
      <(cd "$work/out" && find . -type f -exec md5sum {} + | sort -k2) >/dev/null ||
    { echo "$1 extraction differs from the tree" >&2; exit 1; }
}
peak_kb() {
  fresh
  printf '%s\r' "$dosout" | /usr/bin/time -v "$1" 2>&1 >/dev/null |
    awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}'
}

echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
     "Linux $(uname -r); $(c++ --version | head -1); load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Rounds: $rounds; temporary directory on $(df --output=fstype "$work" | tail -1)"

# One tree: packed by each tool, then the rounds, then its table. The
# payload and installers of the mixed tree stay for the measurements after.
bench_tree() {
  local kind=$1 dir=$work/$1
  mkdir -p "$dir"
  make_tree "$kind" "$dir/tree"
  local bytes files
  bytes=$(find "$dir/tree" -type f -printf "%s\n" | awk "{ s += \$1 } END { print s }")
  files=$(find "$dir/tree" -type f | wc -l)
  echo "packing the $kind tree..."
  "$driver" pack "$dir/tree" "$dir/payload.bin"
  cat "$build/zerith-stub" "$dir/payload.bin" > "$dir/installer"
  cat "$build-system/zerith-stub" "$dir/payload.bin" > "$dir/installer-system"
  chmod +x "$dir/installer" "$dir/installer-system"
  makeself --zstd --nomd5 --nocrc --quiet "$dir/tree" "$dir/makeself.run" \
    "Extraction benchmark" true >/dev/null
  makeself --zstd --quiet "$dir/tree" "$dir/makeself-checked.run" \
    "Extraction benchmark" true >/dev/null
  (cd "$dir/tree" && tar -czf "$dir/tree.tgz" . && zip -qr "$dir/tree.zip" .)

  local names="inprocess stub stub-system makeself makeself-checked tar unzip floor floor4"
  for name in $names; do : >"$dir/$name.times"; done
  for i in $(seq "$rounds"); do
    fresh; "$driver" extract "$dir/payload.bin" "$work/out" >>"$dir/inprocess.times"
    same_as_tree "in-process" "$dir/tree"
    fresh; run_stub "$dir/installer" >>"$dir/stub.times"; same_as_tree "musl stub" "$dir/tree"
    fresh; run_stub "$dir/installer-system" >>"$dir/stub-system.times"
    same_as_tree "system stub" "$dir/tree"
    fresh; run_makeself "$dir/makeself.run" >>"$dir/makeself.times"
    same_as_tree "makeself" "$dir/tree"
    fresh; run_makeself "$dir/makeself-checked.run" >>"$dir/makeself-checked.times"
    same_as_tree "makeself with checks" "$dir/tree"
    fresh; seconds tar -xzf "$dir/tree.tgz" -C "$work/out" >>"$dir/tar.times"
    fresh; seconds unzip -q "$dir/tree.zip" -d "$work/out" >>"$dir/unzip.times"
    fresh; "$floor" "$dir/tree" "$work/out" 1 >>"$dir/floor.times"
    fresh; "$floor" "$dir/tree" "$work/out" 4 >>"$dir/floor4.times"
  done
  local peak
  peak=$(peak_kb "$dir/installer")

  local peer
  peer=$(best <"$dir/makeself.times")
  echo
  echo "The $kind tree: $files files, $(echo "scale=1; $bytes / 1000000" | bc) MB" \
       "(payload $(megabytes_of "$dir/payload.bin") MB, makeself $(megabytes_of "$dir/makeself.run") MB," \
       "tar.gz $(megabytes_of "$dir/tree.tgz") MB, zip $(megabytes_of "$dir/tree.zip") MB)"
  printf '%-42s %8s %8s %8s %16s\n' "method" "seconds" "MB/s" "files/s" "x makeself-zstd"
  row() {
    local s
    s=$(best <"$dir/$2.times")
    printf '%-42s %8.3f %8.1f %8.0f %16.2f\n' "$1" "$s" \
      "$(echo "scale=3; $bytes / 1000000 / $s" | bc)" "$(echo "scale=3; $files / $s" | bc)" \
      "$(echo "scale=3; $peer / $s" | bc)"
  }
  row "ExtractAll in-process" inprocess
  row "zerith-stub, musl (screens left out)" stub
  row "zerith-stub, system C library" stub-system
  row "makeself --zstd (whole run, no checks)" makeself
  row "makeself --zstd, with its CRC and MD5" makeself-checked
  row "tar -xzf" tar
  row "unzip" unzip
  row "floor: written from memory, one thread" floor
  row "floor: written from memory, four threads" floor4
  echo "zerith-stub peak memory: ${peak} KiB maximum resident"
  rm -rf "$dir/tree" "$dir/makeself.run" "$dir/makeself-checked.run" "$dir/tree.tgz" "$dir/tree.zip"
  [ "$kind" = mixed ] || rm -rf "$dir"
}

bench_tree mixed
bench_tree small
echo

mixed=$work/mixed
# The decode loop alone, both builds in turn, the best of three medians.
for i in 1 2 3; do
  "$build/bench/zerith-decode-bench-musl" "$mixed/payload.bin" >>"$work/decode-musl.rates"
  "$build/bench/zerith-decode-bench" "$mixed/payload.bin" >>"$work/decode-system.rates"
done
decode_musl=$(sort -n "$work/decode-musl.rates" | tail -1)
decode_system=$(sort -n "$work/decode-system.rates" | tail -1)

# The title block without its seal (the seal's 16 bytes zero): an installer
# as another packer writes it.
{ head -c 64 "$mixed/payload.bin"; head -c 16 /dev/zero; } > "$work/title.bin"
cat "$build/zerith-stub" "$work/title.bin" > "$work/empty-installer"
{ cat "$work/title.bin"; tail -c +81 "$mixed/payload.bin"; } > "$work/unsealed.bin"
cat "$build/zerith-stub" "$work/unsealed.bin" > "$work/unsealed-installer"
chmod +x "$work/empty-installer" "$work/unsealed-installer"
frame_kb=$(peak_kb "$work/empty-installer")

# Start-up: from the start of the process to its first byte of output, the
# destination screen's first frame; the rest of the run is cut off.
first_frame_seconds() {
  python3 - "$1" <<'PY'
import os, subprocess, sys, time
start = time.monotonic()
child = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
child.stdout.read(1)
print("%.4f" % (time.monotonic() - start))
child.kill()
child.wait()
PY
}
sealed_start=$(for i in 1 2 3 4 5; do first_frame_seconds "$mixed/installer"; done | best)
unsealed_start=$(for i in 1 2 3 4 5; do first_frame_seconds "$work/unsealed-installer"; done | best)
# The same for an installer of 100 MB: the title block sealed over 100 MB of
# bytes that are never extracted (the run is cut off at its first frame).
python3 - "$work/title.bin" "$work/big.bin" <<'PY'
import os, struct, sys, zlib
title = bytearray(open(sys.argv[1], "rb").read())
body = os.urandom(100 * 1000 * 1000)
crc = zlib.crc32(body, 0xFFFFFFFF) ^ 0xFFFFFFFF  # start value 0, no complement
title[64:80] = b"ZSEL" + bytes([1, 0]) + len(body).to_bytes(6, "little") + struct.pack("<I", crc)
with open(sys.argv[2], "wb") as f:
    f.write(title + body)
PY
cat "$build/zerith-stub" "$work/big.bin" > "$work/big-installer"
chmod +x "$work/big-installer"
big_start=$(for i in 1 2 3 4 5; do first_frame_seconds "$work/big-installer"; done | best)

echo "decode loop in memory (mixed tree): musl stub build $decode_musl MB/s," \
     "system build $decode_system MB/s"
echo "zerith-stub with an empty payload: ${frame_kb} KiB maximum resident; stub file" \
     "$(stat -c %s "$build/zerith-stub") bytes, $(stat -c %s "$build-system/zerith-stub")" \
     "with the system C library"
echo "zerith-stub start-up to the first frame: $sealed_start s sealed," \
     "$unsealed_start s unsealed (the seal check of $(megabytes_of "$mixed/installer") MB" \
     "is the difference); $big_start s for a sealed installer of 100 MB"

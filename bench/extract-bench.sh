#!/bin/bash
# Extraction throughput of a realistic tree, side by side in one run:
#   - ExtractAll in-process (zerith-extract-driver, bench/extract_driver.cc),
#   - the real stub (zerith-stub with the payload appended), run as a user
#     would: the destination typed on standard input; once linked against
#     musl (the default) and once against the system C library,
#   - the stub's decode loop alone, in memory, in both builds
#     (bench/decode_bench.cc),
#   - tar -xzf and unzip of the same tree,
# the stub's peak memory during the extraction (/usr/bin/time -v), and the
# start-up check of the payload's seal (the whole installer read and its
# CRC-32 taken before the first frame), against the same installer unsealed.
#
# The tree (about 100 MB in a few thousand files, text and binary) is cut
# from the corpus, read in place: $ZERITH_CORPUS_DIR, else the build's
# ZERITH_CORPUS_DIR (by default ../shared/corpus beside the repository).
#
#   bench/extract-bench.sh [build-dir] [megabytes]
#
# The build directory (default build/bench, the bench preset's) gets a
# Release build with the benchmarks when it has none yet (no sanitizers:
# figures from a sanitized build mean nothing), build-dir-system the stub
# linked against the system C library. Runs take the best of three, the two
# stubs in turn.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh" bench
build=${1:-$here/build/bench}
megabytes=${2:-100}
work=$(mktemp -d /tmp/zerith-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZERITH_TESTS=OFF -DZERITH_BENCH=ON \
    >"$work/build.log" 2>&1 || { tail -20 "$work/build.log"; exit 1; }
fi
decode_targets="zerith-decode-bench"
grep -q '^ZERITH_STUB_LIBC:STRING=musl' "$build/CMakeCache.txt" &&
  decode_targets="$decode_targets zerith-decode-bench-musl"
cmake --build "$build" --target zerith-stub zerith-extract-driver $decode_targets \
  >>"$work/build.log" 2>&1 || { tail -20 "$work/build.log"; exit 1; }
cmake -S "$here" -B "$build-system" -DCMAKE_BUILD_TYPE=Release -DZERITH_TESTS=OFF \
  -DZERITH_STUB_LIBC=system >>"$work/build.log" 2>&1 || { tail -20 "$work/build.log"; exit 1; }
cmake --build "$build-system" --target zerith-stub >>"$work/build.log" 2>&1 ||
  { tail -20 "$work/build.log"; exit 1; }
driver="$build/bench/zerith-extract-driver"
corpus=${ZERITH_CORPUS_DIR:-$(sed -n 's/^ZERITH_CORPUS_DIR:PATH=//p' "$build/CMakeCache.txt")}
if [ ! -d "$corpus" ]; then
  echo "extract-bench: no corpus in '$corpus'; set ZERITH_CORPUS_DIR" >&2
  exit 1
fi

# The tree: corpus files cut into pieces of 200 bytes to 256 KiB (log-uniform),
# spread over nested directories with DOS names; fixed seed.
python3 - "$corpus" "$work/tree" "$megabytes" <<'PY'
import math, os, random, sys
corpus, tree, megabytes = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(20240601)
sources = []
for root, _, names in os.walk(corpus):
    for name in sorted(names):
        if name in ("SHA256SUMS", "SOURCES.md"):
            continue
        sources.append(open(os.path.join(root, name), "rb").read())
target, total, count = megabytes * 1000 * 1000, 0, 0
while total < target:
    for data in sources:
        at = rng.randrange(max(1, len(data) // 2))
        while at < len(data) and total < target:
            size = int(math.exp(rng.uniform(math.log(200), math.log(256 * 1024))))
            piece = data[at:at + size]
            at += size
            directory = os.path.join(tree, "DIR%02d" % (count % 23), "SUB%02d" % (count % 7))
            os.makedirs(directory, exist_ok=True)
            ext = (".TXT", ".DAT", ".BIN", ".DOC")[count % 4]
            with open(os.path.join(directory, "F%05d%s" % (count, ext)), "wb") as f:
                f.write(piece)
            total += len(piece)
            count += 1
print("tree: %d files, %.1f MB" % (count, total / 1e6))
PY
bytes=$(find "$work/tree" -type f -printf "%s\n" | awk "{ s += \$1 } END { print s }")

echo "packing..."
"$driver" pack "$work/tree" "$work/payload.bin"
cat "$build/zerith-stub" "$work/payload.bin" > "$work/installer"
cat "$build-system/zerith-stub" "$work/payload.bin" > "$work/installer-system"
chmod +x "$work/installer" "$work/installer-system"
# The title block without its seal (the seal's 16 bytes zero): an installer
# as another packer writes it.
{ head -c 64 "$work/payload.bin"; head -c 16 /dev/zero; } > "$work/title.bin"
cat "$build/zerith-stub" "$work/title.bin" > "$work/empty-installer"
{ cat "$work/title.bin"; tail -c +81 "$work/payload.bin"; } > "$work/unsealed.bin"
cat "$build/zerith-stub" "$work/unsealed.bin" > "$work/unsealed-installer"
chmod +x "$work/empty-installer" "$work/unsealed-installer"
(cd "$work/tree" && tar -czf "$work/tree.tgz" . && zip -qr "$work/tree.zip" .)

best() { sort -n | head -1; }
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }
fresh() { rm -rf "$work/out"; mkdir "$work/out"; sync; }

inprocess=$(for i in 1 2 3; do fresh; "$driver" extract "$work/payload.bin" "$work/out"; done | best)
cmp <(cd "$work/tree" && find . -type f -exec md5sum {} + | sort -k2) \
    <(cd "$work/out" && find . -type f -exec md5sum {} + | sort -k2) >/dev/null ||
  { echo "in-process extraction differs from the tree" >&2; exit 1; }

# The stub: destination, Enter; the key after "All Done!" is the end of input.
# Its time runs from the first progress figure ("%") on its output to the
# "All Done!" line, so the animated screens around the extraction (whose
# closing transition is chosen at random) stay out of it. Frames go out at
# most 60 times a second, which bounds the error to about 17 ms.
dosout=$(echo "C:$work/out" | tr / '\\')
extraction_seconds() {
  python3 -c '
import sys, time
start = end = None
tail = b""
while True:
    data = sys.stdin.buffer.raw.read(65536)
    if not data:
        break
    now = time.monotonic()
    window = tail + data
    tail = window[-16:]
    if start is None and b"%" in data:
        start = now
    if end is None and b"All Done!" in window:
        end = now
print("%.3f" % (end - start) if start is not None and end is not None else "nan")
'
}
run_stub() { printf '%s\r' "$dosout" | "$1" 2>/dev/null | extraction_seconds; }
same_as_tree() {
  cmp <(cd "$work/tree" && find . -type f -exec md5sum {} + | sort -k2) \
      <(cd "$work/out" && find . -type f -exec md5sum {} + | sort -k2) >/dev/null ||
    { echo "$1 extraction differs from the tree" >&2; exit 1; }
}
: >"$work/stub.times"
: >"$work/stub-system.times"
for i in 1 2 3; do
  fresh; run_stub "$work/installer" >>"$work/stub.times"; same_as_tree "musl stub"
  fresh; run_stub "$work/installer-system" >>"$work/stub-system.times"; same_as_tree "system stub"
done
stub=$(best <"$work/stub.times")
stub_system=$(best <"$work/stub-system.times")
# The decode loop alone, both builds in turn, the best of three medians.
for i in 1 2 3; do
  "$build/bench/zerith-decode-bench-musl" "$work/payload.bin" >>"$work/decode-musl.rates"
  "$build/bench/zerith-decode-bench" "$work/payload.bin" >>"$work/decode-system.rates"
done
decode_musl=$(sort -n "$work/decode-musl.rates" | tail -1)
decode_system=$(sort -n "$work/decode-system.rates" | tail -1)
fresh
peak_kb=$(printf '%s\r' "$dosout" | /usr/bin/time -v "$work/installer" 2>&1 >/dev/null |
          awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}')
fresh
frame_kb=$(printf '%s\r' "$dosout" | /usr/bin/time -v "$work/empty-installer" 2>&1 >/dev/null |
           awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}')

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
sealed_start=$(for i in 1 2 3 4 5; do first_frame_seconds "$work/installer"; done | best)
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

tar_s=$(for i in 1 2 3; do fresh; seconds tar -xzf "$work/tree.tgz" -C "$work/out"; done | best)
unzip_s=$(for i in 1 2 3; do fresh; seconds unzip -q "$work/tree.zip" -d "$work/out"; done | best)

files=$(find "$work/tree" -type f | wc -l)
echo
echo "Extraction of $files files, $(echo "scale=1; $bytes / 1000000" | bc) MB" \
     "(payload $(($(stat -c %s "$work/payload.bin") / 1000000)) MB," \
     "tar.gz $(($(stat -c %s "$work/tree.tgz") / 1000000)) MB, zip $(($(stat -c %s "$work/tree.zip") / 1000000)) MB)"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $(c++ --version | head -1)"
printf '%-34s %9s %9s\n' "method" "seconds" "MB/s"
row() { printf '%-34s %9.3f %9.1f\n' "$1" "$2" "$(echo "scale=3; $bytes / 1000000 / $2" | bc)"; }
row "ExtractAll in-process" "$inprocess"
row "zerith-stub, musl (screens left out)" "$stub"
row "zerith-stub, system C library" "$stub_system"
row "tar -xzf" "$tar_s"
row "unzip" "$unzip_s"
echo "decode loop in memory: musl stub build $decode_musl MB/s, system build $decode_system MB/s"
echo "zerith-stub peak memory: ${peak_kb} KiB maximum resident" \
     "(${frame_kb} KiB with an empty payload; stub file $(stat -c %s "$build/zerith-stub") bytes," \
     "$(stat -c %s "$build-system/zerith-stub") with the system C library)"
echo "zerith-stub start-up to the first frame: $sealed_start s sealed," \
     "$unsealed_start s unsealed (the seal check of $(($(stat -c %s "$work/installer") / 1000000)) MB" \
     "is the difference); $big_start s for a sealed installer of 100 MB"

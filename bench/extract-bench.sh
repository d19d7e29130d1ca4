#!/bin/bash
# Extraction time of four trees, side by side in the same rounds:
#   - "mixed": about 100 MB in a few thousand files, 200 bytes to 256 KiB,
#   - "small": about 100 MB in about 20,000 files of 4 to 6 KB,
#   - "big": one file of about 1 GB,
#   - "include": a copy of /usr/include, as it stands on this machine
#     (files, directories and the symbolic links zerith-pack keeps: those
#     it leaves out, absolute or leading out of the tree, are taken out of
#     the copy),
# each extracted by
#   - the stub as an installer built by zerith-pack, run without the screens
#     (INSTALLER --target DIR --quiet), linked against musl (the default),
#   - a makeself installer of the same tree made with --zstd, run with
#     --noexec --target DIR (the peer every figure is given against),
#   - and, as the floor under both, the tree written from memory with a
#     create, a write and a close per file (zerith-write-floor,
#     bench/write_floor.cc), on one thread and on four (not for the big
#     tree, which it would hold in memory).
# Both installers are timed for their whole run: the stub's seal check and
# makeself's own checks (its default CRC and MD5) included. Every round runs
# each of them once, in turn, into a fresh directory on the same file system;
# a figure is the median of the rounds. The stub's peak memory is taken on
# each tree after the rounds (/usr/bin/time -v).
#
# The trees are cut from the corpus, read in place: $ZERITH_CORPUS_DIR, else
# the build's ZERITH_CORPUS_DIR (by default ../shared/corpus beside the
# repository). Everything the run makes is under one temporary directory
# ($TMPDIR, else /tmp), removed at the end: about 4 GB at its largest.
#
#   bench/extract-bench.sh [build-dir] [megabytes] [rounds] [trees...]
#
# The build directory (default build/bench, the bench preset's) gets a
# Release build with the benchmarks when it has none yet (no sanitizers:
# figures from a sanitized build mean nothing). The mixed and small trees
# hold MEGABYTES (default 100), the big one ten times that; ROUNDS defaults
# to 5; TREES default to "mixed small big include".
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh" bench
build=${1:-$here/build/bench}
megabytes=${2:-100}
rounds=${3:-5}
shift $(($# < 3 ? $# : 3))
trees=${*:-mixed small big include}
work=$(mktemp -d "${TMPDIR:-/tmp}/zerith-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZERITH_TESTS=OFF -DZERITH_BENCH=ON \
    >"$work/build.log" 2>&1 || { tail -20 "$work/build.log"; exit 1; }
fi
cmake --build "$build" --target zerith-stub zerith-pack zerith-write-floor \
  >>"$work/build.log" 2>&1 || { tail -20 "$work/build.log"; exit 1; }
floor="$build/bench/zerith-write-floor"
corpus=${ZERITH_CORPUS_DIR:-$(sed -n 's/^ZERITH_CORPUS_DIR:PATH=//p' "$build/CMakeCache.txt")}
if [ ! -d "$corpus" ]; then
  echo "extract-bench: no corpus in '$corpus'; set ZERITH_CORPUS_DIR" >&2
  exit 1
fi

# A tree: corpus files cut into pieces, spread over nested directories with
# DOS names; fixed seed. Mixed pieces are 200 bytes to 256 KiB (log-uniform),
# small ones 4000 to 6000 bytes (uniform); the big tree is one file of the
# corpus's files one after another.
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
if kind == "big":
    os.makedirs(tree)
    target, total = megabytes * 10 * 1000 * 1000, 0
    with open(os.path.join(tree, "BIG.DAT"), "wb") as f:
        while total < target:
            for data in sources:
                piece = data[:target - total]
                f.write(piece)
                total += len(piece)
    sys.exit(0)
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

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }
fresh() { rm -rf "$work/out"; sync; }
megabytes_of() { echo "$(($(stat -c %s "$1") / 1000000))"; }
same_as_tree() {
  diff -r --no-dereference "$2" "$work/out" >/dev/null ||
    { echo "$1 extraction differs from the tree" >&2; exit 1; }
}
peak_kb() {
  fresh
  /usr/bin/time -v "$1" --target "$work/out" --quiet 2>&1 >/dev/null |
    awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}'
}

echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
     "Linux $(uname -r); $(c++ --version | head -1); load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Rounds: $rounds, medians; temporary directory on $(df --output=fstype "$work" | tail -1)"

# One tree: packed by each tool, then the rounds, then its table.
bench_tree() {
  local kind=$1 dir=$work/$1
  mkdir -p "$dir"
  if [ "$kind" = include ]; then
    cp -a /usr/include "$dir/tree"
  else
    make_tree "$kind" "$dir/tree"
  fi
  local bytes files
  bytes=$(find "$dir/tree" -type f -printf "%s\n" | awk "{ s += \$1 } END { print s }")
  files=$(find "$dir/tree" -type f | wc -l)
  echo "packing the $kind tree..."
  "$build/zerith-pack" --stub "$build/zerith-stub" -o "$dir/installer" "$dir/tree" \
    >/dev/null 2>"$dir/pack.log"
  # The links zerith-pack leaves out (absolute, or leading out of the tree)
  # go from the tree too, so that both installers hold the same.
  sed -n 's/^zerith-pack: \(.*\): symbolic link .* left out$/\1/p' "$dir/pack.log" | while read -r left; do
    rm -f "$left"
  done
  makeself --zstd --quiet "$dir/tree" "$dir/makeself.run" "Extraction benchmark" true >/dev/null

  local names="stub makeself floor floor4"
  for name in $names; do : >"$dir/$name.times"; done
  for i in $(seq "$rounds"); do
    fresh; seconds "$dir/installer" --target "$work/out" --quiet >>"$dir/stub.times"
    same_as_tree "zerith" "$dir/tree"
    fresh; seconds "$dir/makeself.run" --quiet --noexec --nox11 --target "$work/out" \
      >>"$dir/makeself.times"
    same_as_tree "makeself" "$dir/tree"
    [ "$kind" = big ] && continue
    fresh; mkdir "$work/out"; "$floor" "$dir/tree" "$work/out" 1 >>"$dir/floor.times"
    fresh; mkdir "$work/out"; "$floor" "$dir/tree" "$work/out" 4 >>"$dir/floor4.times"
  done
  local peak
  peak=$(peak_kb "$dir/installer")

  local peer
  peer=$(median <"$dir/makeself.times")
  echo
  echo "The $kind tree: $files files, $(echo "scale=1; $bytes / 1000000" | bc) MB" \
       "(zerith installer $(megabytes_of "$dir/installer") MB," \
       "makeself $(megabytes_of "$dir/makeself.run") MB)"
  printf '%-44s %8s %8s %8s %16s\n' "method" "seconds" "MB/s" "files/s" "x makeself-zstd"
  row() {
    [ -s "$dir/$2.times" ] || return 0
    local s
    s=$(median <"$dir/$2.times")
    printf '%-44s %8.3f %8.1f %8.0f %16.2f\n' "$1" "$s" \
      "$(echo "scale=3; $bytes / 1000000 / $s" | bc)" "$(echo "scale=3; $files / $s" | bc)" \
      "$(echo "scale=3; $peer / $s" | bc)"
  }
  row "zerith installer --target DIR --quiet" stub
  row "makeself --zstd, --noexec --target DIR" makeself
  row "floor: written from memory, one thread" floor
  row "floor: written from memory, four threads" floor4
  echo "each round, zerith then makeself: $(paste -sd' ' "$dir/stub.times") /" \
       "$(paste -sd' ' "$dir/makeself.times")"
  echo "zerith installer peak memory: ${peak} KiB maximum resident"
  rm -rf "$dir"
}

for kind in $trees; do bench_tree "$kind"; done

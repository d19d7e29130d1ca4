#!/bin/sh
# Installs the Debian packages the build, the tests and the demo need, when
# they are missing. As root it runs apt-get; otherwise it names them.
# Usage: scripts/deps.sh [bench] [windows] [fresh-root]
#   bench    what the benchmarks compare against
#   windows  the mingw-w64 cross compiler for the Windows stub, and wine to
#            test it (about 1 GB), and what the signing test uses
#   fresh-root  debootstrap, for scripts/fresh-root-test.sh
set -e
packages="cmake g++ make googletest libgtest-dev tmux clang libclang-rt-14-dev musl-tools man-db groff-base dpkg-dev file"
for extra in "$@"; do
  case "$extra" in
  bench)
    packages="$packages zlib1g-dev liblz4-dev lz4 zstd makeself xz-utils gzip tar unzip zip time bc python3"
    ;;
  windows)
    packages="$packages g++-mingw-w64-x86-64-win32 wine wine64 osslsigncode openssl"
    ;;
  fresh-root)
    packages="$packages debootstrap git"
    ;;
  *)
    echo "usage: $0 [bench] [windows] [fresh-root]" >&2
    exit 2
    ;;
  esac
done
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y -qq --no-install-recommends $missing
else
  echo "These Debian packages are missing; install them with:" >&2
  echo "  sudo apt-get install$missing" >&2
  exit 1
fi

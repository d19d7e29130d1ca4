#!/bin/sh
# Installs the Debian packages the build, the tests and the demo need, when
# they are missing. As root it runs apt-get; otherwise it names them.
# Usage: scripts/deps.sh [bench] [windows] [arm] [dos] [fresh-root]
#   bench       what the benchmarks compare against
#   windows     the mingw-w64 cross compiler for the Windows stub, wine to
#               test it (about 1 GB), osslsigncode and openssl to test it signed
#   arm         the cross compilers and musl for the arm64 and armhf stubs
#               (musl from Debian's arm64 and armhf architectures, which it
#               adds), qemu-user to test them
#   dos         DOSBox, the X server without a screen it runs under (Xvfb) and
#               xdotool to type into its window, for the DOS tests (the DOS
#               stub's build needs only g++)
#   fresh-root  debootstrap and git, for scripts/fresh-root-test.sh
set -e
foreign=""
packages="cmake g++ make googletest libgtest-dev tmux clang libclang-rt-14-dev musl-tools man-db groff-base dpkg-dev file"
for extra in "$@"; do
  case "$extra" in
  bench)
    packages="$packages zlib1g-dev liblz4-dev lz4 zstd makeself xz-utils gzip tar unzip zip time bc python3"
    ;;
  windows)
    packages="$packages g++-mingw-w64-x86-64-win32 wine wine64 osslsigncode openssl"
    ;;
  arm)
    packages="$packages g++-aarch64-linux-gnu g++-arm-linux-gnueabihf musl-dev:arm64 musl-dev:armhf qemu-user-static"
    foreign="arm64 armhf"
    ;;
  dos)
    packages="$packages dosbox xvfb xdotool"
    ;;
  fresh-root)
    packages="$packages debootstrap git"
    ;;
  *)
    echo "usage: $0 [bench] [windows] [arm] [dos] [fresh-root]" >&2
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
  for arch in $foreign; do dpkg --add-architecture "$arch"; done
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y -qq --no-install-recommends $missing
else
  echo "These Debian packages are missing; install them with:" >&2
  for arch in $foreign; do echo "  sudo dpkg --add-architecture $arch" >&2; done
  echo "  sudo apt-get install$missing" >&2
  exit 1
fi

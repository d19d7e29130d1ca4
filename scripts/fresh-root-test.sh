#!/bin/sh
# Runs the README's test command as a new user would: as root in a fresh
# minimal Debian (debootstrap --variant=minbase), on a clone of this commit
# with nothing beside it. A package the tests need but scripts/deps.sh does
# not install fails here, even where the machine running it has the package.
#
# The base system is made once per suite, variant, mirror and package list and
# kept under ${XDG_CACHE_HOME:-~/.cache}/zerith/; each run unpacks a fresh
# copy of it. The .debs apt downloads inside are kept there too and put in
# the next root's download directory, so a later run installs the same
# packages without downloading them again. Each root has its own copy, so
# runs at the same time do not wait on each other's apt lock.
#
# Usage: scripts/fresh-root-test.sh   (as root)
# Environment: ZERITH_DEBIAN_MIRROR  the mirror (default http://deb.debian.org/debian)
#              ZERITH_FRESH_KEEP=1    keep the root afterwards, for a look inside
set -e
cd "$(dirname "$0")/.."
repo=$(pwd)

suite=bookworm
variant=minbase
mirror=${ZERITH_DEBIAN_MIRROR:-http://deb.debian.org/debian}
include=""
checkout=/root/zerith

started=$(date +%s)
say() {
  echo "fresh-root: $*"
}
elapsed() {
  s=$(($(date +%s) - started))
  printf '%dm%02ds' $((s / 60)) $((s % 60))
}

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-root: needs root (debootstrap, chroot and mounts)" >&2
  exit 2
fi
scripts/deps.sh fresh-root

commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  say "testing commit $(git rev-parse --short HEAD); uncommitted changes are not part of it"
fi

cache=${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/zerith/fresh-root
key=$(printf '%s\n' "$suite" "$variant" "$mirror" "$include" "$(debootstrap --version)" | sha256sum | cut -c1-16)
base=$cache/base-$suite-$variant-$key.tar
archives=$cache/apt-archives-$suite
mkdir -p "$cache" "$archives"

fresh=""
work=""
root=""
mounted=""
child=""

# Ends whatever still runs inside the root: a test's tmux server or wine's
# server would otherwise keep its mounts busy.
stop_processes_inside() {
  for signal in TERM KILL; do
    found=""
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] || continue
      kill "-$signal" "${p#/proc/}" 2>/dev/null && found=1
    done
    [ -n "$found" ] || return 0
    sleep 2
  done
}

# Adds what apt downloaded inside to the cache, each file whole.
keep_downloads() {
  for deb in "$root"/var/cache/apt/archives/*.deb; do
    [ -f "$deb" ] && [ ! -e "$archives/${deb##*/}" ] || continue
    ln "$deb" "$archives/" 2>/dev/null && continue
    cp "$deb" "$archives/.partial.$$" && mv "$archives/.partial.$$" "$archives/${deb##*/}"
  done
}

# Unmounts in the reverse order of mounting, lazily what is still busy.
unmount_all() {
  for m in $mounted; do
    umount "$m" 2>/dev/null || umount -l "$m"
  done
  mounted=""
}

cleanup() {
  status=$1
  trap - EXIT INT TERM HUP
  set +e
  if [ -n "$child" ]; then
    kill "$child" 2>/dev/null || true
  fi
  if [ -n "$fresh" ]; then
    rm -rf --one-file-system "$fresh" "$fresh.log" "$base.partial"
  fi
  if [ -n "$root" ]; then
    stop_processes_inside
    unmount_all
    keep_downloads
  fi
  if [ -n "$work" ]; then
    if grep -q " $root" /proc/mounts; then
      say "left $root in place: something is still mounted there" >&2
    elif [ "${ZERITH_FRESH_KEEP:-}" = 1 ]; then
      say "kept the root in $root"
    else
      rm -rf --one-file-system "$work"
    fi
  fi
  say "ended with status $status after $(elapsed)"
  exit "$status"
}
trap 'cleanup $?' EXIT
trap 'cleanup 130' INT
trap 'cleanup 143' TERM
trap 'cleanup 129' HUP

mount_inside() {
  target=$root$1
  shift
  [ -e "$target" ] || mkdir -p "$target"
  mount "$@" "$target"
  mounted="$target $mounted"
}

if [ ! -f "$base" ]; then
  say "making the base system ($suite, $variant, from $mirror)"
  fresh=$(mktemp -d "$cache/debootstrap.XXXXXX")
  chmod 755 "$fresh"
  debootstrap --variant="$variant" ${include:+--include="$include"} "$suite" "$fresh" "$mirror" >"$fresh.log" 2>&1 || {
    tail -n 20 "$fresh.log" >&2
    exit 1
  }
  tar --numeric-owner -C "$fresh" -cf "$base.partial" .
  mv "$base.partial" "$base"
  rm -rf --one-file-system "$fresh" "$fresh.log"
  fresh=""
  say "base system made and cached after $(elapsed)"
fi

work=$(mktemp -d "${TMPDIR:-/var/tmp}/zerith-fresh-root.XXXXXX")
root=$work/root
mkdir "$root"
say "unpacking the base system into $root"
tar --numeric-owner -C "$root" -xf "$base"
# The root directory as a system has it: users other than root pass through
# it (apt's downloads and man-db run as their own users).
chmod 755 "$root"
cat /etc/resolv.conf >"$root/etc/resolv.conf"
# Links where the cache is on the same file system, copies otherwise.
for deb in "$archives"/*.deb; do
  [ -f "$deb" ] || continue
  ln "$deb" "$root/var/cache/apt/archives/" 2>/dev/null || cp "$deb" "$root/var/cache/apt/archives/"
done

say "cloning commit $(git rev-parse --short HEAD) into $checkout"
git clone -q --no-checkout --no-hardlinks "$repo" "$root$checkout"
git -C "$root$checkout" -c advice.detachedHead=false checkout -q "$commit"

say "mounting proc, sys, dev, devpts and /dev/shm"
mount_inside /proc -t proc proc
mount_inside /sys -t sysfs sysfs
mount_inside /dev --bind /dev
mount_inside /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts
mount_inside /dev/ptmx --bind "$root/dev/pts/ptmx"
mount_inside /dev/shm -t tmpfs -o mode=1777,nosuid,nodev tmpfs

say "running scripts/test.sh as root in the fresh system"
chroot "$root" /usr/bin/env -i HOME=/root TERM=xterm-256color LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  /bin/sh -c "cd $checkout && scripts/test.sh" </dev/null &
child=$!
status=0
wait "$child" || status=$?
child=""
if [ "$status" -eq 0 ]; then
  say "scripts/test.sh passed in the fresh system"
else
  say "scripts/test.sh failed in the fresh system with status $status"
fi
exit "$status"

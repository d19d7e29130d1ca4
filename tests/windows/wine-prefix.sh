#!/bin/sh
# The wine prefix that the Windows tests share. setup makes it anew and
# starts a wine server that stays for the whole run; cleanup ends the server.
# Usage: wine-prefix.sh setup|cleanup PREFIX WINE WINESERVER
set -e
action=$1
export WINEPREFIX="$2" WINEDEBUG=-all
wine=$3
wineserver=$4
# No display, and no offer to install Mono or Gecko: console programs need
# neither.
unset DISPLAY WAYLAND_DISPLAY
export WINEDLLOVERRIDES="mscoree,mshtml="
case "$action" in
setup)
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot --init >"$WINEPREFIX/wineboot.log" 2>&1
  "$wineserver" -w
  # A server that outlives each test, and wine's own services started once
  # under it, make every test's start the same: otherwise the first test
  # would start the services, which would inherit its terminal or pipes.
  # Nothing here keeps a pipe of ctest's open.
  "$wineserver" -p </dev/null >/dev/null 2>&1
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1
  test -f "$WINEPREFIX/system.reg"
  ;;
cleanup)
  "$wineserver" -k 2>/dev/null || true
  ;;
*)
  echo "usage: $0 setup|cleanup PREFIX WINE WINESERVER" >&2
  exit 2
  ;;
esac

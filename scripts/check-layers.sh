#!/bin/sh
# Fails when a file includes a header from a layer above its own. The layers,
# bottom first (docs/architecture.md); a folder may include its own headers
# and those of the layers below it. The packer and the stamp tool sit beside
# the stub and may use only the layers that do not touch the screen.
# Usage: scripts/check-layers.sh [repository root]
cd "${1:-$(dirname "$0")/..}" || exit 2

rank() {
  case "$1" in
    text) echo 0 ;;
    platform) echo 1 ;;
    payload) echo 2 ;;
    screen) echo 3 ;;
    extract) echo 4 ;;
    flow) echo 5 ;;
    pack | stamp) echo 2 ;;  # tools/: text, platform and payload only
    *) echo "" ;;
  esac
}

status=0
for file in $(find src tools -name '*.cc' -o -name '*.h' | sort); do
  folder=$(basename "$(dirname "$file")")
  own=$(rank "$folder")
  [ -n "$own" ] || continue
  grep -n '^#include "[a-z_]*/' "$file" | while IFS= read -r line; do
    included=$(echo "$line" | sed 's/^[0-9]*:#include "\([a-z_]*\)\/.*/\1/')
    [ "$included" = "$folder" ] && continue
    [ "$included" = pack ] && [ "$folder" = pack ] && continue
    theirs=$(rank "$included")
    if [ -z "$theirs" ] || [ "$theirs" -gt "$own" ] || { [ "$included" = pack ] || [ "$included" = stamp ]; }; then
      echo "$file:${line%%:*}: $folder/ may not include ${line#*:#include }" >&2
      echo bad
    fi
  done
done | grep -q bad && status=1
[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"

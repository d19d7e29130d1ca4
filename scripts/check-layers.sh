#!/bin/sh
# Fails when a file includes a header from a layer it may not use. The layers,
# bottom first (docs/architecture.md): text < platform < payload < screen <
# extract < flow, where payload/ and screen/ stand side by side above
# platform/ and neither includes the other; extract/ is the first to use
# both. A folder may include its own headers and those of the layers below
# it. The packer and the stamp tool sit beside the stub and may use only the
# layers that do not touch the screen.
# Usage: scripts/check-layers.sh [repository root]
cd "${1:-$(dirname "$0")/..}" || exit 2

# The folders a folder's files may include besides their own; "-" for a
# folder that is no layer (its includes are not checked).
below() {
  case "$1" in
    text) echo "" ;;
    platform) echo "text" ;;
    payload | screen) echo "platform text" ;;
    extract) echo "screen payload platform text" ;;
    flow) echo "extract screen payload platform text" ;;
    pack | stamp) echo "payload platform text" ;;  # tools/: no screen, nothing of the run
    *) echo "-" ;;
  esac
}

status=0
for file in $(find src tools -name '*.cc' -o -name '*.h' | sort); do
  folder=$(basename "$(dirname "$file")")
  allowed=$(below "$folder")
  [ "$allowed" = "-" ] && continue
  grep -n '^#include "[a-z_]*/' "$file" | while IFS= read -r line; do
    included=$(echo "$line" | sed 's/^[0-9]*:#include "\([a-z_]*\)\/.*/\1/')
    [ "$included" = "$folder" ] && continue
    case " $allowed " in
      *" $included "*) continue ;;
    esac
    echo "$file:${line%%:*}: $folder/ may not include ${line#*:#include }" >&2
    echo bad
  done
done | grep -q bad && status=1
[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"

#!/bin/sh
# Builds the stub and the packer, packs the bundled sample tree and starts the
# installer in this terminal.
set -e
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target zerith-stub zerith-pack
build/release/zerith-pack --title "Zerith Sample Collection" -o build/release/demo-installer sample
exec build/release/demo-installer

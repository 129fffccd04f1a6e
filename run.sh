#!/usr/bin/env bash
# Installs what Zub needs, builds it and runs the player.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target zub-player
./build/player/zub-player --help

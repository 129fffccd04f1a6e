#!/usr/bin/env bash
# Installs what Zub needs, builds the player and renders the bundled sample game
# headless into screenshot.png.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
jobs=$(./tools/build-jobs.sh)
echo "run.sh: building with $jobs jobs (ZUB_JOBS sets the count)" >&2
cmake --build build --target zub-player -j "$jobs"
./build/player/zub-player samples/garden --screenshot screenshot.png --frames 30 --size 1280x720
echo "wrote $(pwd)/screenshot.png"

#!/usr/bin/env bash
# Installs what Zub needs, builds everything and runs the tests.
# ZUB_SANITIZE=1 ./test.sh builds with AddressSanitizer and UBSan in build-asan/ (some 4 GB:
# the modules are shared libraries there, so the test programs share one instrumented copy).
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
dir=build
flags=()
if [ "${ZUB_SANITIZE:-0}" = 1 ]; then
  dir=build-asan
  flags+=(-DZUB_SANITIZE=ON -DZUB_BENCH=OFF)
fi
# ZUB_SHARED_MODULES=1 builds the modules as shared libraries: a build folder of some 4 GB
# instead of 10, for a machine short of disk (CI builds this way).
if [ "${ZUB_SHARED_MODULES:-0}" = 1 ]; then
  flags+=(-DZUB_SHARED_MODULES=ON)
else
  flags+=(-DZUB_SHARED_MODULES=OFF)
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
jobs=$(./tools/build-jobs.sh)
# A build folder takes some 10 GB (4 GB with shared modules): the free space is printed so a full disk is told apart.
df -h . /tmp >&2 || true
echo "test.sh: building with $jobs jobs (ZUB_JOBS sets the count)" >&2
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"

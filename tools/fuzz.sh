#!/usr/bin/env bash
# Builds the fuzzers (in build-fuzz/: GCC with AddressSanitizer, UBSan and coverage, and
# libFuzzer's engine) and runs each target in turn for the given seconds (default 60),
# starting from its seeds. Fails on any crash, leak, sanitizer report, hang or round-trip
# mismatch; the input that found it is kept in build-fuzz/fuzz-findings/<target>/.
#
#   tools/fuzz.sh [seconds] [target...]     e.g. tools/fuzz.sh 300, tools/fuzz.sh 30 json xui
#
# New inputs the engine finds go to build-fuzz/fuzz-corpus/<target>/ (kept between runs);
# a finding worth keeping as a regression test is copied into fuzz/<target>/seeds/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
dir=build-fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in fuzz/*/; do
    name=$(basename "$d")
    [ -f "fuzz/$name/${name}_fuzz.cpp" ] && targets+=("$name")
  done
fi

./tools/install-deps.sh
# The engine is only needed here, so the default build does not install it.
engine_package=libclang-rt-14-dev
if ! dpkg-query -W -f='${Status}' "$engine_package" 2>/dev/null | grep -q "install ok installed" &&
   ! compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "fuzz: libFuzzer's engine is missing (run as root, or install $engine_package)" >&2
    exit 1
  fi
  echo "fuzz: installing $engine_package" >&2
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$engine_package" >/dev/null
fi
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUB_FUZZ=ON -DZUB_TESTS=OFF -DZUB_BENCH=OFF >/dev/null
fi
# ZUB_FUZZ_NO_BUILD=1 skips the build, so several runs can share one build-fuzz/.
[ "${ZUB_FUZZ_NO_BUILD:-0}" = 1 ] ||
  cmake --build "$dir" -j "$(./tools/build-jobs.sh)" --target $(printf 'zub_fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
# abort_on_error: a UBSan stop is then a crash, so the engine keeps its input.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}

failed=()
summary=()
for name in "${targets[@]}"; do
  corpus=$dir/fuzz-corpus/$name
  findings=$dir/fuzz-findings/$name
  log=$dir/fuzz-logs/$name.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  echo "fuzz: $name for ${seconds}s" >&2
  status=0
  # A target's words (fuzz/<target>/<target>.dict) keep mutations close to its format.
  dict=()
  [ -f "fuzz/$name/$name.dict" ] && dict=(-dict="fuzz/$name/$name.dict")
  # A target's own flags (fuzz/<target>/<target>.flags), such as a tighter allocation limit.
  flags=()
  [ -f "fuzz/$name/$name.flags" ] && read -r -a flags <"fuzz/$name/$name.flags"
  "$dir/fuzz/$name/zub_fuzz_$name" "$corpus" "fuzz/$name/seeds" "${dict[@]}" "${flags[@]}" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?
  if [ $status -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|fuzz check failed' "$log"; then
    failed+=("$name")
    echo "fuzz: $name FAILED (exit $status); log $log, input in $findings/" >&2
    grep -E -m 20 'ERROR:|SUMMARY:|runtime error:|fuzz check failed|deadly signal|Test unit written' "$log" >&2 || true
  fi
  execs=$(grep -oP 'stat::number_of_executed_units: \K[0-9]+' "$log" | tail -1 || true)
  cov=$(grep -oP '^#[0-9]+\s+\S+\s+cov: \K[0-9]+' "$log" | tail -1 || true)
  ft=$(grep -oP '^#[0-9]+\s+\S+\s+cov: [0-9]+ ft: \K[0-9]+' "$log" | tail -1 || true)
  corp=$(find "$corpus" -type f | wc -l)
  summary+=("$(printf '%-10s %12s execs  cov %6s  ft %7s  corpus %6s' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$corp")")
done

printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: faults in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, ${seconds}s each, no fault"

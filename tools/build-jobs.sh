#!/usr/bin/env bash
# Prints how many compile jobs a build runs: one per core, but only as many as the free
# memory holds at about 1 GB a job (the heaviest compiles take some 700 MB each), and at
# least one. ZUB_JOBS, a whole number above 0, is the count instead when it is set.
#
#   tools/build-jobs.sh                      the count for this machine
#   tools/build-jobs.sh --for CORES FREE_KB  the count the rule gives for those figures
set -euo pipefail

jobs_for() {
  local cores=$1 free_kb=$2
  local by_memory=$((free_kb / 1048576))
  local jobs=$((cores < by_memory ? cores : by_memory))
  echo $((jobs < 1 ? 1 : jobs))
}

if [ "${1:-}" = --for ]; then
  jobs_for "$2" "$3"
  exit 0
fi
if [ -n "${ZUB_JOBS:-}" ]; then
  case $ZUB_JOBS in
    *[!0-9]* | 0*) echo "ZUB_JOBS is \"$ZUB_JOBS\": it must be a whole number above 0" >&2; exit 1 ;;
  esac
  echo "$ZUB_JOBS"
  exit 0
fi
cores=$(nproc)
free_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)
# A kernel that does not tell the free memory: the cores alone decide.
jobs_for "$cores" "${free_kb:-$((cores * 1048576))}"

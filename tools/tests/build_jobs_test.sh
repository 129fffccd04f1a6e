#!/usr/bin/env bash
# The job count of ./test.sh and ./run.sh: cores and free memory (about 1 GB a job)
# decide, at least one; ZUB_JOBS overrides, and a count that is not one is refused.
set -uo pipefail
script=$(dirname "$0")/../build-jobs.sh
failures=0
expect() {  # what, wanted output, wanted exit code, command...
  local what=$1 want=$2 want_status=$3
  shift 3
  local got status
  got=$("$@" 2>&1)
  status=$?
  if [ "$got" != "$want" ] || [ "$status" -ne "$want_status" ]; then
    echo "FAILED: $what: got \"$got\" (exit $status), wanted \"$want\" (exit $want_status)"
    failures=$((failures + 1))
  fi
}
expect "15 cores, 3.3 GB free" 3 0 env -u ZUB_JOBS "$script" --for 15 3500000
expect "4 cores, 95 GB free" 4 0 env -u ZUB_JOBS "$script" --for 4 100000000
expect "8 cores, 0.5 GB free" 1 0 env -u ZUB_JOBS "$script" --for 8 500000
expect "ZUB_JOBS=6" 6 0 env ZUB_JOBS=6 "$script"
expect "ZUB_JOBS=abc" 'ZUB_JOBS is "abc": it must be a whole number above 0' 1 env ZUB_JOBS=abc "$script"
expect "ZUB_JOBS=0" 'ZUB_JOBS is "0": it must be a whole number above 0' 1 env ZUB_JOBS=0 "$script"
here=$(env -u ZUB_JOBS "$script")
if ! [[ $here =~ ^[0-9]+$ ]] || [ "$here" -lt 1 ] || [ "$here" -gt "$(nproc)" ]; then
  echo "FAILED: this machine: got \"$here\", wanted 1 to $(nproc)"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "build jobs: all cases hold"
exit $((failures > 0))

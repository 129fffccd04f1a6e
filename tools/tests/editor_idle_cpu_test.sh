#!/usr/bin/env bash
# tools/editor_idle_cpu.sh must measure and end only the editor it started: another
# process whose command line starts with the editor's path, started while the measured
# editor opens its project, is left running.
set -euo pipefail
editor=$(readlink -f "$1")
here=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp)
"$here/tools/editor_idle_cpu.sh" "$editor" "$here/samples/garden" 2 >"$out" 2>&1 &
runner=$!
sleep 0.3
bash -c 'exec -a "$0" sleep 300' "$editor" &
other=$!
status=0
wait "$runner" || status=$?
cat "$out"
rm -f "$out"
if ! kill -0 "$other" 2>/dev/null; then
  echo "FAIL: the script ended a process it did not start" >&2
  exit 1
fi
kill "$other"
[ "$status" -eq 0 ] || { echo "FAIL: the script failed ($status)" >&2; exit 1; }
echo "ok"

#!/usr/bin/env bash
# Measures the CPU an idle editor uses: starts zub-editor on a project under Xvfb,
# lets it settle, then prints the cores it kept busy over the measured span.
#
#   tools/editor_idle_cpu.sh [editor] [project] [seconds]
#   defaults: build/editor/zub-editor samples/courtyard 30
set -euo pipefail
cd "$(dirname "$0")/.."
editor=${1:-build/editor/zub-editor}
project=${2:-samples/courtyard}
seconds=${3:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$project" "$work/project"
HOME="$work" SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 1600x900x24" "$editor" "$work/project" \
  >"$work/log" 2>&1 &
runner=$!
pid=""
for _ in $(seq 1 120); do
  pid=$(pgrep -n -f "^$(readlink -f "$editor")|^$editor" || true)
  [ -n "$pid" ] && grep -q "opened project" "$work/log" 2>/dev/null && break
  sleep 0.5
done
[ -n "$pid" ] || { echo "editor_idle_cpu: the editor did not start" >&2; cat "$work/log" >&2; exit 1; }
sleep 5  # start-up work (font baking, first uploads) is not idle
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks); s1=$(date +%s.%N)
kill "$pid" 2>/dev/null || true
wait "$runner" 2>/dev/null || true
awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" -v p="$project" \
  'BEGIN { printf "idle editor on %s: %.3f cores over %.1f s\n", p, t / hz / (b - a), b - a }'

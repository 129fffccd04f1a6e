#!/usr/bin/env bash
# Measures the CPU an idle editor uses: starts zub-editor on a project under an Xvfb of
# its own, lets it settle, then prints the cores it kept busy over the measured span.
# Only the processes this script started are measured and ended.
#
#   tools/editor_idle_cpu.sh [editor] [project] [seconds]
#   defaults: build/editor/zub-editor samples/courtyard 30
set -euo pipefail
cd "$(dirname "$0")/.."
editor=${1:-build/editor/zub-editor}
project=${2:-samples/courtyard}
seconds=${3:-30}
work=$(mktemp -d)
xvfb=""
pid=""
# An editor or Xvfb that ends with an error must not stop the rest of the cleanup.
cleanup() {
  if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then wait "$pid" 2>/dev/null || true; fi
  if [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; then wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$project" "$work/project"
# Xvfb picks a free display number itself and writes it to the file; without a reset
# when its last client leaves, it never refuses the editor a connection meanwhile.
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "editor_idle_cpu: Xvfb did not start" >&2; exit 1; }
display=":$(tr -d '[:space:]' <"$work/display")"
HOME="$work" DISPLAY="$display" SDL_VIDEODRIVER=x11 "$editor" "$work/project" >"$work/log" 2>&1 &
pid=$!
for _ in $(seq 1 120); do
  grep -q "opened project" "$work/log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
grep -q "opened project" "$work/log" 2>/dev/null ||
  { echo "editor_idle_cpu: the editor did not start" >&2; cat "$work/log" >&2; exit 1; }
sleep 5  # start-up work (font baking, first uploads) is not idle
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks); s1=$(date +%s.%N)
awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" -v p="$project" \
  'BEGIN { printf "idle editor on %s: %.3f cores over %.1f s\n", p, t / hz / (b - a), b - a }'

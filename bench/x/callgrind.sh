#!/bin/sh
# Instructions of every bench program, x against Lua 5.4, as callgrind counts
# them over the whole process: one line per program with both counts and
# their ratio. Usage: bench/x/callgrind.sh ZUB_X_RUNNER [PROGRAM ...]
# (all programs of bench/x/scripts when none are named). JOBS runs that many
# at once (4 by default).
set -eu
runner=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
scripts=$here/scripts
if [ $# -eq 0 ]; then
  set -- $(ls "$scripts" | sed -n 's/\.zx$//p')
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for p in "$@"; do
  echo "$p"
done | xargs -P "${JOBS:-4}" -I{} sh -c '
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" "$2/{}.zx" >/dev/null 2>"$3/{}.x.log" || true
  valgrind --tool=callgrind --callgrind-out-file=/dev/null lua5.4 "$2/{}.lua" >/dev/null 2>"$3/{}.lua.log" || true
' _ "$runner" "$scripts" "$out"
printf '%-10s %14s %14s %7s\n' program x lua x/lua
for p in "$@"; do
  x=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/$p.x.log")
  l=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/$p.lua.log")
  if [ -z "$x" ] || [ -z "$l" ]; then
    printf '%-10s failed\n' "$p"
    continue
  fi
  printf '%-10s %14s %14s %7s\n' "$p" "$x" "$l" "$(awk -v x="$x" -v l="$l" 'BEGIN { printf "%.3f", x / l }')"
done

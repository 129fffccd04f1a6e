#!/bin/sh
# Writes modules/zub_x/hot.order: the sections of the x functions (each under both
# names GCC may give it: .text.hot. for one marked hot) that game scripts
# run, most used first, for the runner's link to lay side by side. A function is
# named when it runs at least 1/10000 of some bench program's instructions; its
# rank is its share summed over all programs, so a handler most programs use comes
# before one a single program leans on. Usage: bench/x/hot-order.sh ZUB_X_RUNNER
# (a runner built with the current sources; JOBS runs that many at once, 4 by
# default). Run it again when handlers are added or renamed: a name that is gone
# matches nothing, and a new handler keeps its place among the rest.
set -eu
runner=$1
here=$(cd "$(dirname "$0")" && pwd)
scripts=$here/scripts
order=$here/../../modules/zub_x/hot.order
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
ls "$scripts" | sed -n 's/\.zx$//p' | xargs -P "${JOBS:-4}" -I{} sh -c '
  valgrind --tool=cachegrind --cache-sim=no --demangle=no --cachegrind-out-file="$3/{}.out" \
    "$1" "$2/{}.zx" >/dev/null 2>&1 || true
' _ "$runner" "$scripts" "$out"
for f in "$out"/*.out; do
  awk '/^fn=/ { fn = substr($0, 4); next }
       /^[0-9]/ { ir[fn] += $2; total += $2 }
       END { for (fn in ir) if (fn ~ /3zub1x/) printf "%s %.9f\n", fn, ir[fn] / total }' "$f"
done | awk '{ share[$1] += $2; if ($2 > most[$1]) most[$1] = $2 }
            END { for (fn in share) if (most[fn] >= 0.0001) printf "%.9f %s\n", share[fn], fn }' |
  sort -k1,1gr -k2,2 | awk '{ print ".text." $2; print ".text.hot." $2 }' >"$order"
echo "$(wc -l <"$order") sections in $order"

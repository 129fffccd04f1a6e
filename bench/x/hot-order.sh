#!/bin/sh
# Writes modules/zub_x/hot.order, the order the runner's link lays its hot functions
# in: those that game scripts run, side by side and out of the cold code's way.
# Usage: bench/x/hot-order.sh ZUB_X_RUNNER (a runner built from the current sources,
# with its debug information; JOBS runs that many programs at once, 4 by default).
#
# A function is hot when it runs at least 1/10000 of some bench program's
# instructions: a broad profile of what scripts use, not of one program. The hot
# ones keep their order in the sources, so handlers written side by side, which
# scripts tend to use together, stay neighbours; those with no line (the C++
# library's) follow. Each is named under both sections GCC may give it (.text.hot.
# for one marked hot; one marked cold stays with the cold code). Then come the
# templates of the hot x functions, so that their other instances, new ones too,
# lie after the hot ones and not among the cold code. Run it again when handlers
# are added or renamed: a name that is gone matches nothing, and a new function
# keeps its place among the rest.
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
# Names with characters a section pattern reads as wildcards are left out.
for f in "$out"/*.out; do
  awk '/^fn=/ { fn = substr($0, 4); next }
       /^[0-9]/ { ir[fn] += $2; total += $2 }
       END { for (fn in ir) if (fn ~ /^[_A-Za-z][_A-Za-z0-9.]*$/) printf "%s %.9f\n", fn, ir[fn] / total }' "$f"
done | awk '{ share[$1] += $2; if ($2 > most[$1]) most[$1] = $2 }
            END { for (fn in share) if (most[fn] >= 0.0001) printf "%s %.9f\n", fn, share[fn] }' >"$out/hot"
nm -l --defined-only "$runner" | awk -F'\t' 'NF == 2 { split($1, a, " "); print a[3], $2 }' >"$out/lines"
awk 'FILENAME == ARGV[1] { if (!($1 in at)) at[$1] = $2; next }
     { where = $1 in at ? at[$1] : "~"; n = split(where, p, ":")
       printf "%s\t%09d\t%.9f\t%s\n", p[1], p[n] + 0, 1 - $2, $1 }' "$out/lines" "$out/hot" |
  sort -t "$(printf '\t')" -k1,1 -k2,2n -k3,3g -k4,4 | cut -f4 | awk '
    # A cold part that runs lies in the cold section of its function; a complete
    # constructor or destructor may be an alias of the base one, in its section.
    $1 ~ /\.cold$/ { print ".text.unlikely." substr($1, 1, length($1) - 5); next }
    { print ".text." $1; print ".text.hot." $1 }
    $1 ~ /[CD]1E/ { twin = $1; sub(/C1E/, "C2E", twin); sub(/D1E/, "D2E", twin); print ".text." twin }
    $1 ~ /^_ZNK?3zub1x/ {
      s = $1; sub(/^_ZNK?/, "", s); last = ""
      while (match(s, /^[0-9]+/)) {
        n = substr(s, 1, RLENGTH) + 0; last = substr(s, 1, RLENGTH + n); s = substr(s, RLENGTH + n + 1)
      }
      if (last != "" && s ~ /^I/ && !(last in made)) { made[last] = 1; families[++nf] = last }
    }
    END { for (i = 1; i <= nf; i++) { print ".text._ZN*" families[i] "I*"; print ".text.hot._ZN*" families[i] "I*" } }
  ' >"$order"
[ -s "$order" ] || { echo "hot-order: no hot function found" >&2; exit 1; }
echo "$(wc -l <"$order") sections in $order"

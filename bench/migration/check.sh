#!/usr/bin/env bash
# Times the check of a desktop file against the migration of the same file, on generated
# Corsal.mdb files of a million rows, several rounds each, and prints the medians:
#   (a) the migration (migrarBase, keys off for the loads and put back after), into a fresh
#       Corsal;
#   (k) the check of the same clean file (everything a migration does, rolled back);
#   (o) the check of a file like it with 100,000 Metro_Consumo rows of meters that do not
#       exist, every one of them reported.
# Targets: k/a at most 1.2, o/a under 2.
#
#   bench/migration/check.sh [100k|1m]      (1m by default)
#
# Environment (all optional): CREARBD_BENCH_PORT (5449), CREARBD_BUILD_DIR, ROUNDS (3).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
port=${CREARBD_BENCH_PORT:-5449}
. "$root/bench/lib/bench.sh"
build=$(bench_build_dir)
rounds=${ROUNDS:-3}
size=${1:-1m}
work=/var/tmp/crearbd-bench-check-$port

. "$root/scripts/lib/test-server.sh"
test_server_check_port CREARBD_BENCH_PORT "$port"
test_server_build "$build" -j 2 --target bench_migration >/dev/null
bench=$build/bench/migration/bench_migration
test_server_start CREARBD_BENCH_PORT "$port" "$work" data
mkdir -m 755 -- "$work/bulk"

calc() { awk "BEGIN { printf \"%.2f\", $1 }"; }

clean=$work/data/clean/Corsal.mdb
orphans=$work/data/orphans/Corsal.mdb
mkdir -p "$(dirname "$clean")" "$(dirname "$orphans")"
"$bench" generate "$clean" "$size" >/dev/null
if [ "$size" = 1m ]; then "$bench" generate "$orphans" 1m-huerfanas >/dev/null; fi
rows=$(cat "$clean.rows")

a=() k=() o=()
for round in $(seq 1 "$rounds"); do
  "$bench" recreate
  "$bench" migrate "$clean" "$work/bulk" >"$work/a.txt"
  a+=("$(value migrate_s "$work/a.txt")")
  "$bench" recreate
  "$bench" check "$clean" "$work/bulk" >"$work/k.txt"
  k+=("$(value check_s "$work/k.txt")")
  line="ronda $round: a=${a[-1]} s  k=${k[-1]} s ($(value problems "$work/k.txt") problemas)"
  if [ "$size" = 1m ]; then
    "$bench" check "$orphans" "$work/bulk" >"$work/o.txt"
    o+=("$(value check_s "$work/o.txt")")
    line="$line  o=${o[-1]} s ($(value problems "$work/o.txt") problemas)"
  fi
  echo "$line"
done
ma=$(median "${a[@]}") mk=$(median "${k[@]}")
printf 'Medianas de %s rondas, %s filas: a %s s | k %s s, k/a %s' "$rounds" "$rows" "$ma" "$mk" \
  "$(calc "$mk / $ma")"
if [ ${#o[@]} -gt 0 ]; then
  mo=$(median "${o[@]}")
  printf ' | o %s s, o/a %s' "$mo" "$(calc "$mo / $ma")"
fi
echo

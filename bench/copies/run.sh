#!/usr/bin/env bash
# What the copy before a migration costs: the generated Corsal.mdb of 1 000 000 rows migrated
# into a Corsal that a first migration has filled (the case where the copy holds data),
#   (f) the engine alone, as with CopiasDeSeguridad=0;
#   (k) the copy the catalogue makes first (pg_dump -Fc, checked with pg_restore --list),
#       then the same migration;
# alternating, several rounds, and prints the medians, the copy's own time and its size.
#
#   bench/copies/run.sh [100k|1m]      (1m by default)
#
# Environment (all optional): CREARBD_BENCH_PORT (5449), CREARBD_BUILD_DIR (a folder under
# /var/tmp of this checkout's own), ROUNDS (3). A private server is started on the port and
# stopped at the end.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
port=${CREARBD_BENCH_PORT:-5449}
. "$root/bench/lib/bench.sh"
build=$(bench_build_dir)
rounds=${ROUNDS:-3}
size=${1:-1m}
work=/var/tmp/crearbd-bench-copies-$port

. "$root/scripts/lib/test-server.sh"
test_server_check_port CREARBD_BENCH_PORT "$port"

test_server_build "$build" -j 2 --target bench_migration >/dev/null
bench=$build/bench/migration/bench_migration

test_server_start CREARBD_BENCH_PORT "$port" "$work" data copias
mkdir -m 755 -- "$work/bulk"

calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

file=$work/data/$size/Corsal.mdb
mkdir -p "$(dirname "$file")"
echo "== $size: generando $file"
"$bench" generate "$file" "$size"
rows=$(cat "$file.rows")
"$bench" recreate
"$bench" migrate "$file" "$work/bulk" >/dev/null  # the Corsal the copies hold

f=() k=() copy=() mib=()
for round in $(seq 1 "$rounds"); do
  "$bench" migrate "$file" "$work/bulk" >"$work/f.txt"
  f+=("$(value migrate_s "$work/f.txt")")
  "$bench" copy-migrate "$file" "$work/bulk" "$work/copias" >"$work/k.txt"
  k+=("$(value migrate_s "$work/k.txt")")
  copy+=("$(value copy_s "$work/k.txt")")
  mib+=("$(value copy_mib "$work/k.txt")")
  echo "ronda $round (carga $(cut -d' ' -f1 /proc/loadavg)): f=${f[-1]} s  k=${k[-1]} s (copia ${copy[-1]} s, ${mib[-1]} MiB)"
done
mf=$(median "${f[@]}") mk=$(median "${k[@]}") mc=$(median "${copy[@]}") mm=$(median "${mib[@]}")
echo
echo "Medianas de $rounds rondas, $rows filas (f: migración sola; k: copia y migración):"
printf 'f %.2f s | k %.2f s | k/f %.2f | copia %.2f s, %.1f MiB\n' "$mf" "$mk" "$(calc "$mk / $mf")" "$mc" "$mm"

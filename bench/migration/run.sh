#!/usr/bin/env bash
# Times the migration of a generated Corsal.mdb into a fresh Corsal, several ways, on the
# same file, several rounds each, and prints the medians:
#   (a) the engine (migrarBase) as the window drives it, bulk files beside the program: keys
#       and indexes taken off for the loads and put back after the last one;
#   (f) (a) again, into the Corsal that (a) has just filled (a second migration of an office);
#   (r) the engine with every key and index in place, each row checked as it arrives (the
#       row-checked load, as the engine did before);
#   (w) (a) through the real window (offscreen), for what painting the bar costs;
#   (b) mdb-export of each table piped into psql's \copy (CSV), every key in place;
#   (c) the floor: a raw scan of the file into the bulk files (desktop reader and
#       BulkLoadFile) and the server's COPY of each with the keys and indexes off, then put
#       back, in one transaction.
# The peak memory of (a) is the maximum resident set size of its process, /usr/bin/time.
#
#   bench/migration/run.sh [100k] [1m]      (both by default)
#
# Environment (all optional): CREARBD_BENCH_PORT (5448), CREARBD_BUILD_DIR (a folder
# under /var/tmp of this checkout's own), ROUNDS (3). A private server is started on the port
# and stopped at the end.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
port=${CREARBD_BENCH_PORT:-5448}
. "$root/bench/lib/bench.sh"
build=$(bench_build_dir)
rounds=${ROUNDS:-3}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100k 1m)
work=/var/tmp/crearbd-bench-migration-$port

. "$root/scripts/lib/test-server.sh"
test_server_check_port CREARBD_BENCH_PORT "$port"

test_server_build "$build" -j 2 --target bench_migration >/dev/null
bench=$build/bench/migration/bench_migration

# The server's OS user passes through the work folder to its cluster and reads the bulk
# folder; nothing else in it is theirs.
test_server_start CREARBD_BENCH_PORT "$port" "$work" data
mkdir -m 755 -- "$work/bulk"
export PGPASSWORD="$CREARBD_TEST_PGPASSWORD"
# mdb-export writes the file's text as Windows-1252, as the tool loads it.
export MDBICONV=CP1252

# The tables of the plan in their order, as the desktop file names them.
tables=(MesAno Oficina Ruta Contrato TipoMetro Metro LectorCobrador Directivo Metro_Roto
        Metro_Consumo PreFoliar Ruta_Mes PagoAdel Recibo_Entrega Recibo_Entrega_D
        Recibo_Cancelacion Recibo_Cancelacion_D Recibo PagoAdel_Contrato PagoAdel_Credito
        PagoAdel_Descuentos Recibo_Pago)

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

# (b): each table exported as CSV (quoted texts, "" for an empty text, nothing for null,
# booleans 0/1, ISO dates) and read by psql's \copy in CSV format. Contrato goes through
# a staging table where its null Consecutivo values become 0, as the migration reads them.
mdb_export_load() {
  local file=$1 load
  for t in "${tables[@]}"; do
    local target=${t,,}
    if [ "$t" = Contrato ]; then
      load="$work/load-contrato.sql"
      cat >"$load" <<'SQL'
create temp table staging as select * from contrato with no data;
\copy staging from pstdin with (format csv)
update staging set consecutivo = 0 where consecutivo is null;
insert into contrato select * from staging;
SQL
    else
      load="$work/load-table.sql"
      printf '\\copy %s from pstdin with (format csv)\n' "$target" >"$load"
    fi
    mdb-export -H -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' "$file" "$t" |
      psql -X -q -v ON_ERROR_STOP=1 -h localhost -p "$port" -U postgres -d Corsal -f "$load"
  done
}

declare -A results
for size in "${sizes[@]}"; do
  file=$work/data/$size/Corsal.mdb
  mkdir -p "$(dirname "$file")"
  echo "== $size: generando $file"
  "$bench" generate "$file" "$size" | tee "$work/generate-$size.txt"
  rows=$(cat "$file.rows")
  a=() f=() r=() w=() b=() c=() cv=() rss=() rssr=() open=() load=()
  for round in $(seq 1 "$rounds"); do
    "$bench" recreate
    if [ -x /usr/bin/time ]; then
      /usr/bin/time -v -o "$work/time-a.txt" "$bench" migrate "$file" "$work/bulk" >"$work/a.txt"
      rss+=("$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time-a.txt")")
    else  # the same figure from the program itself: its own peak and its file check's
      "$bench" migrate "$file" "$work/bulk" >"$work/a.txt"
      rss+=("$(calc "$(value maxrss_self_kb "$work/a.txt") > $(value maxrss_check_kb "$work/a.txt") ? $(value maxrss_self_kb "$work/a.txt") : $(value maxrss_check_kb "$work/a.txt")")")
    fi
    a+=("$(value migrate_s "$work/a.txt")")
    open+=("$(value open_s "$work/a.txt")")
    "$bench" migrate "$file" "$work/bulk" >"$work/f.txt"
    f+=("$(value migrate_s "$work/f.txt")")

    "$bench" recreate
    if [ -x /usr/bin/time ]; then
      /usr/bin/time -v -o "$work/time-r.txt" "$bench" migrate-per-row "$file" "$work/bulk" >"$work/r.txt"
      rssr+=("$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time-r.txt")")
    else
      "$bench" migrate-per-row "$file" "$work/bulk" >"$work/r.txt"
      rssr+=("$(calc "$(value maxrss_self_kb "$work/r.txt") > $(value maxrss_check_kb "$work/r.txt") ? $(value maxrss_self_kb "$work/r.txt") : $(value maxrss_check_kb "$work/r.txt")")")
    fi
    r+=("$(value migrate_s "$work/r.txt")")

    "$bench" recreate
    "$bench" window "$file" >"$work/w.txt" 2>/dev/null
    w+=("$(value window_s "$work/w.txt")")

    "$bench" recreate
    psql -X -q -h localhost -p "$port" -U postgres -d Corsal -c "delete from oficina"
    start=$(now)
    mdb_export_load "$file"
    end=$(now)
    b+=("$(calc "$end - $start")")

    "$bench" recreate
    "$bench" floor "$file" "$work/bulk" >"$work/c.txt"
    c+=("$(value floor_s "$work/c.txt")")
    cv+=("$(calc "$(value floor_s "$work/c.txt") + $(value vacuum_s "$work/c.txt")")")
    load+=("$(cut -d' ' -f1 /proc/loadavg)")
    echo "ronda $round (carga ${load[-1]}): a=${a[-1]} s f=${f[-1]} s (vaciado $(value empty_s "$work/f.txt") s) (conexión $(value connect_s "$work/a.txt") s, vaciado $(value empty_s "$work/a.txt") s, tablas $(value tables_s "$work/a.txt") s, claves, commit y vacuum $(value commit_vacuum_s "$work/a.txt") s)  r=${r[-1]} s (tablas $(value tables_s "$work/r.txt") s)  w=${w[-1]} s  b=${b[-1]} s  c=${c[-1]} s (lectura $(value scan_s "$work/c.txt") s, COPY $(value copy_s "$work/c.txt") s, claves $(value keys_s "$work/c.txt") s, vacuum $(value vacuum_s "$work/c.txt") s)  RSS(a)=${rss[-1]} kB RSS(r)=${rssr[-1]} kB"
  done
  ma=$(median "${a[@]}") mf=$(median "${f[@]}") ml=$(median "${load[@]}") mrr=$(median "${r[@]}") mw=$(median "${w[@]}") mb=$(median "${b[@]}") mc=$(median "${c[@]}") mcv=$(median "${cv[@]}")
  mr=$(median "${rss[@]}") mo=$(median "${open[@]}")
  results[$size]=$(printf '%-5s %9s filas  a %7.2f s %9.0f f/s | f %7.2f s f/a %.2f | r %7.2f s | b %7.2f s %9.0f f/s | c %7.2f s %9.0f f/s | r/a %.2f  b/a %.2f  a/c %.2f  a/(c+vacuum) %.2f | RSS(a) %6.0f MiB | abrir %.2f s | ventana %.2f s, w/c %.2f | carga %s' \
    "$size" "$rows" "$ma" "$(calc "$rows / $ma")" "$mf" "$(calc "$mf / $ma")" "$mrr" "$mb" "$(calc "$rows / $mb")" \
    "$mc" "$(calc "$rows / $mc")" "$(calc "$mrr / $ma")" "$(calc "$mb / $ma")" \
    "$(calc "$ma / $mc")" "$(calc "$ma / $mcv")" "$(calc "$mr / 1024")" "$mo" "$mw" "$(calc "$mw / $mc")" "$ml")
done

echo
echo "Medianas de $rounds rondas (a: migrarBase, claves al final; f: a sobre un Corsal ya lleno; r: migrarBase, fila a fila; b: mdb-export | psql \\copy; c: lectura + COPY + claves; ventana: TfrmMain):"
for size in "${sizes[@]}"; do echo "${results[$size]}"; done

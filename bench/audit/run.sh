#!/usr/bin/env bash
# Times 1,000, 10,000 and 100,000 audited changes, each in one transaction, on an upgraded
# Corsal: with the installed log pipeline (each row moved alone, found through the index on
# bitacora (id)) and with the earlier one (each row copies and empties bitacora whole).
# Prints the medians and the time per change, and how the time per change at the largest
# count compares with that at the smallest.
#
#   bench/audit/run.sh [COUNT...]      (1000 10000 100000 by default)
#
# Environment (all optional): CREARBD_BENCH_PORT (5449), CREARBD_BUILD_DIR (a folder under
# /var/tmp of this checkout's own), ROUNDS (3), WHOLE_ROUNDS (ROUNDS: the earlier pipeline
# takes minutes at 100,000). A private server is started on the port and stopped at the end.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
port=${CREARBD_BENCH_PORT:-5449}
build=${CREARBD_BUILD_DIR:-/var/tmp/crearbd-build-bench-$(printf %s "$root" | md5sum | cut -c1-8)}
rounds=${ROUNDS:-3}
whole_rounds=${WHOLE_ROUNDS:-$rounds}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000 100000)
work=/var/tmp/crearbd-bench-audit-$port

[[ $port =~ ^[1-9][0-9]{0,4}$ ]] || { echo "CREARBD_BENCH_PORT no es un puerto: $port" >&2; exit 1; }

umask 022
"$root/scripts/setup"
# A folder of that name made by another user could hold binaries that user controls.
"$root/scripts/own-folder" "$build" 755
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 2 --target bench_audit >/dev/null
bench=$build/bench/audit/bench_audit

# A server left by an interrupted run is stopped first; the work folder is used only when
# it is this user's own.
if [ -e "$work" ] || [ -L "$work" ]; then
  "$root/scripts/own-folder" "$work"
  "$root/scripts/pg-cluster" stop "$work/cluster" || true
  rm -rf -- "$work"
fi
if pg_isready -q -h localhost -p "$port" 2>/dev/null; then
  echo "Ya hay un servidor escuchando en localhost:$port; use CREARBD_BENCH_PORT." >&2
  exit 1
fi
# Made here and now (mkdir fails if another account made it meanwhile); the server's OS user
# only passes through it to its cluster.
(umask 077 && mkdir -- "$work" && mkdir -- "$work/odbc")
if [ "$(id -u)" -eq 0 ]; then
  chgrp postgres -- "$work"
  chmod 710 -- "$work"
fi

password="bench-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
(umask 077 && printf '%s\n' "$password" >"$work/pgpass")
cleanup() { "$root/scripts/pg-cluster" stop "$work/cluster" || true; }
trap cleanup EXIT
"$root/scripts/pg-cluster" start "$work/cluster" "$port" "$work/pgpass"
"$root/scripts/write-test-odbc-ini" "$work/odbc/odbc.ini" "$port"

clave_rol="bench-rol"
(umask 077 && cat >"$work/credenciales.conf") <<CONF
[General]
ClaveRol=$clave_rol
ClaveRolMd5=md5$(printf '%s' "${clave_rol}Tarvo" | md5sum | cut -d' ' -f1)
ClaveCorsalMdb=Corsal2024!x7
ClaveEmpresMdb=Empres2024#q9
ClaveAdministradorInicial=1234567890123
CONF

export ODBCSYSINI="$work/odbc"
export CREARBD_CREDENCIALES="$work/credenciales.conf"
export CREARBD_TEST_PGPASSWORD="$password"
export CREARBD_TEST_PORT="$port"

value() { sed -n "s/^$1=//p" "$2"; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

"$bench" install
declare -A seconds per_change
for n in "${counts[@]}"; do
  for form in installed whole; do
    r=$rounds
    [ "$form" = whole ] && r=$whole_rounds
    s=() u=()
    for round in $(seq 1 "$r"); do
      "$bench" run "$form" "$n" >"$work/run.txt"
      s+=("$(value seconds "$work/run.txt")")
      u+=("$(value per_change_us "$work/run.txt")")
      echo "$n cambios, $form, ronda $round: ${s[-1]} s, ${u[-1]} us por cambio"
    done
    seconds[$n,$form]=$(median "${s[@]}")
    per_change[$n,$form]=$(median "${u[@]}")
  done
done

first=${counts[0]}
last=${counts[-1]}
echo
echo "Medianas (installed: $rounds rondas; whole: $whole_rounds rondas), un cambio auditado por sentencia, todos en una transacción:"
printf '%-8s | %-31s | %-31s\n' "cambios" "installed (fila a fila)" "whole (bitacora entera)"
for n in "${counts[@]}"; do
  printf '%-8s | %9.3f s %10.1f us/cambio | %9.3f s %10.1f us/cambio\n' "$n" \
    "${seconds[$n,installed]}" "${per_change[$n,installed]}" \
    "${seconds[$n,whole]}" "${per_change[$n,whole]}"
done
printf 'us/cambio a %s frente a %s: installed %.2f, whole %.2f\n' "$last" "$first" \
  "$(calc "${per_change[$last,installed]} / ${per_change[$first,installed]}")" \
  "$(calc "${per_change[$last,whole]} / ${per_change[$first,whole]}")"

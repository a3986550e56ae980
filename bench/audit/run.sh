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
. "$root/bench/lib/bench.sh"
build=$(bench_build_dir)
rounds=${ROUNDS:-3}
whole_rounds=${WHOLE_ROUNDS:-$rounds}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000 100000)
work=/var/tmp/crearbd-bench-audit-$port

. "$root/scripts/lib/test-server.sh"
test_server_check_port CREARBD_BENCH_PORT "$port"
test_server_build "$build" -j 2 --target bench_audit >/dev/null
bench=$build/bench/audit/bench_audit

test_server_start CREARBD_BENCH_PORT "$port" "$work"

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

#!/usr/bin/env bash
# What the window costs while a migration runs on its worker thread, against the text mode
# on the same generated Corsal.mdb:
#   (t) the text mode: CrearBD migrar FICHERO --si, the program of this build;
#   (o) the window on Qt's offscreen platform: Button1, then Migrar;
#   (x) the window under Xvfb (the xcb platform) with an accessibility bus (AT-SPI) on and a
#       stand-in for a screen reader listening to every application's events (listener.py),
#       as a desktop with a screen reader has it;
# and, for (o) and (x), the longest stretch in which the window's thread did not turn its
# event loop while the migration ran (what a window manager's ping or a repaint waits for).
# Prints the medians, x/t and the longest stretch.
#
#   bench/window/run.sh [100k|1m]      (1m by default)
#
# Environment (all optional): CREARBD_BENCH_PORT (5450), CREARBD_BUILD_DIR (a folder under
# /var/tmp of this checkout's own), ROUNDS (3). A private server is started on the port and
# stopped at the end.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
port=${CREARBD_BENCH_PORT:-5450}
. "$root/bench/lib/bench.sh"
build=$(bench_build_dir)
rounds=${ROUNDS:-3}
size=${1:-1m}
work=/var/tmp/crearbd-bench-window-$port

. "$root/scripts/lib/test-server.sh"
test_server_check_port CREARBD_BENCH_PORT "$port"
# Besides what scripts/setup installs: the accessibility bus's client library for the
# stand-in screen reader.
if ! dpkg-query -W -f='${Status}' python3-pyatspi 2>/dev/null | grep -q 'install ok installed'; then
  SUDO=()
  [ "$(id -u)" -eq 0 ] || SUDO=(sudo)
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -q install -y \
    --no-install-recommends python3-pyatspi at-spi2-core dbus-bin xvfb xauth >/dev/null
fi
test_server_build "$build" -j 2 --target bench_migration CrearBD >/dev/null
bench=$build/bench/migration/bench_migration
program=$build/src/app/CrearBD

test_server_start CREARBD_BENCH_PORT "$port" "$work" data
# The bulk files: where the server can read them, and nobody else can write.
mkdir -m 755 -- "$work/bulk"
(umask 077 && cp -- "$CREARBD_CREDENCIALES" "$work/credenciales-texto.conf" &&
  printf '\nCarpetaCarga=%s\n' "$work/bulk" >>"$work/credenciales-texto.conf" &&
  printf '%s\n' "$CREARBD_TEST_PGPASSWORD" >"$work/clave")

maximum() { printf '%s\n' "$@" | sort -g | tail -n 1; }
now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }

# The window under Xvfb, in a D-Bus session of its own with the accessibility bus started,
# a stand-in screen reader listening and Qt told to serve the bus. The listener's count of
# events goes to standard error.
window_with_accessibility() {
  xvfb-run -a dbus-run-session -- sh -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    sleep 1
    "$2" >"$3" 2>/dev/null &
    listener=$!
    sleep 1
    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$0" window "$1"
    status=$?
    sleep 0.5
    kill -TERM $listener
    wait $listener
    exit $status
  ' "$bench" "$1" "$root/bench/window/listener.py" "$work/eventos.txt"
}

file=$work/data/Corsal.mdb
"$bench" generate "$file" "$size" >/dev/null
rows=$(cat "$file.rows")
t=() o=() os=() x=() xs=()
for round in $(seq 1 "$rounds"); do
  "$bench" recreate
  start=$(now)
  (cd "$work" && CREARBD_CREDENCIALES="$work/credenciales-texto.conf" \
    "$program" migrar "$file" --si --clave-fichero "$work/clave" >/dev/null)
  t+=("$(calc "$(now) - $start")")

  "$bench" recreate
  "$bench" window "$file" >"$work/o.txt" 2>/dev/null
  # The choice of the file and the migration, as the text mode's run does both.
  o+=("$(calc "$(value open_s "$work/o.txt") + $(value window_s "$work/o.txt")")")
  os+=("$(value longest_stall_s "$work/o.txt")")

  "$bench" recreate
  window_with_accessibility "$file" >"$work/x.txt" 2>/dev/null
  x+=("$(calc "$(value open_s "$work/x.txt") + $(value window_s "$work/x.txt")")")
  xs+=("$(value longest_stall_s "$work/x.txt")")
  echo "ronda $round: t=${t[-1]} s  o=${o[-1]} s (hilo parado como mucho ${os[-1]} s)  x=${x[-1]} s (${xs[-1]} s, $(value eventos "$work/eventos.txt") eventos de accesibilidad)  carga: $(cut -d' ' -f1-3 /proc/loadavg)"
done
mt=$(median "${t[@]}") mo=$(median "${o[@]}") mx=$(median "${x[@]}")
echo
echo "Medianas de $rounds rondas, $rows filas (parada: la más larga de todas las rondas):"
printf 't %.2f s | o %.2f s, o/t %.2f, parada %.3f s | x %.2f s, x/t %.2f, parada %.3f s\n' \
  "$mt" "$mo" "$(calc "$mo / $mt")" "$(maximum "${os[@]}")" "$mx" "$(calc "$mx / $mt")" \
  "$(maximum "${xs[@]}")"

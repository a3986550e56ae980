#!/usr/bin/env bash
# scripts/pg-cluster against folders planted to make it signal a process that is not its
# own cluster's server, then one real cluster started and stopped by it.
#
#   pg_cluster_test.sh SOURCE_FOLDER
#
# Run by scripts/test (through CTest): CREARBD_TEST_CLUSTER names the running test server's
# data folder, whose postmaster serves as the victim that must survive.
set -uo pipefail
root=${1:?uso: pg_cluster_test.sh CARPETA_DEL_CODIGO}
pgc=$root/scripts/pg-cluster

failures=0
fail() {
  echo "FALLO: $*" >&2
  failures=$((failures + 1))
}

if [ "$(id -u)" -eq 0 ]; then
  owner=postgres
  as_owner() { setpriv --reuid=postgres --regid=postgres --init-groups -- "$@"; }
else
  owner=$(id -un)
  as_owner() { "$@"; }
fi

work=$(mktemp -d)
victims=()
cleanup() {
  "$pgc" stop "$work/real" >/dev/null 2>&1
  for pid in "${victims[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf -- "$work"
}
trap cleanup EXIT
# The cluster's OS user must reach the real cluster below.
if [ "$(id -u)" -eq 0 ]; then chgrp postgres "$work" && chmod 710 "$work"; fi

server_pid=""
if [ -n "${CREARBD_TEST_CLUSTER:-}" ] && [ -r "$CREARBD_TEST_CLUSTER/postmaster.pid" ]; then
  server_pid=$(head -n 1 "$CREARBD_TEST_CLUSTER/postmaster.pid")
fi

# plant FOLDER PID [USER]: FOLDER laid out as a running cluster of USER (the cluster's OS
# user by default) whose postmaster.pid names PID.
plant() {
  local folder=$1 pid=$2 user=${3:-$owner}
  mkdir -p "$folder"
  echo 15 >"$folder/PG_VERSION"
  printf '%s\n%s\n' "$pid" "$folder" >"$folder/postmaster.pid"
  chmod 700 "$folder"
  if [ "$(id -u)" -eq 0 ]; then chown -R "$user:" "$folder"; fi
}

# refused CASE FOLDER VICTIM: stop must fail and leave VICTIM running.
refused() {
  local case=$1 folder=$2 victim=$3
  if "$pgc" stop "$folder" 2>"$work/stop.err"; then
    fail "$case: pg-cluster stop aceptó $folder"
  fi
  if ! kill -0 "$victim" 2>/dev/null; then
    fail "$case: el proceso $victim ha recibido una señal"
  fi
}

plant "$work/sleep" 0
# The victims hold none of this script's output, which CTest waits on. The first one works
# in the planted folder as the cluster's user: only its program tells it from a server.
if [ "$(id -u)" -eq 0 ]; then
  (cd "$work/sleep" && exec setpriv --reuid=postgres --regid=postgres --init-groups -- sleep 300) >/dev/null 2>&1 &
  sleeper=$!
  setpriv --reuid=nobody --regid=nogroup --clear-groups -- sleep 300 >/dev/null 2>&1 &
  nobody_sleeper=$!
  victims+=("$sleeper" "$nobody_sleeper")
else
  (cd "$work/sleep" && exec sleep 300) >/dev/null 2>&1 &
  sleeper=$!
  victims+=("$sleeper")
fi
sleep 0.2
if [ "$(stat -c %U "/proc/$sleeper")" != "$owner" ] ||
  [ "$(readlink "/proc/$sleeper/exe")" != "$(readlink -f "$(command -v sleep)")" ] ||
  [ "$(readlink "/proc/$sleeper/cwd")" != "$work/sleep" ]; then
  fail "el proceso de prueba $sleeper no es un sleep de $owner en $work/sleep"
fi
printf '%s\n%s\n' "$sleeper" "$work/sleep" >"$work/sleep/postmaster.pid"
refused "postmaster.pid que nombra otro programa del mismo usuario" "$work/sleep" "$sleeper"
grep -q "no es el servidor" "$work/stop.err" || fail "sin mensaje que explique el rechazo: $(cat "$work/stop.err")"

if [ -n "$server_pid" ]; then
  plant "$work/ajeno" "$server_pid"
  refused "postmaster.pid que nombra el servidor de otro cluster" "$work/ajeno" "$server_pid"
  pg_isready -q -h localhost -p "${CREARBD_TEST_PORT:-5432}" || fail "el servidor de las pruebas ya no responde"
  mkdir "$work/enlace-pid" && echo 15 >"$work/enlace-pid/PG_VERSION"
  ln -s "$CREARBD_TEST_CLUSTER/postmaster.pid" "$work/enlace-pid/postmaster.pid"
  [ "$(id -u)" -ne 0 ] || chown -hR "$owner:" "$work/enlace-pid"
  refused "postmaster.pid enlazado al de otro cluster" "$work/enlace-pid" "$server_pid"
else
  echo "Sin CREARBD_TEST_CLUSTER: no se prueba el servidor de otro cluster." >&2
fi

ln -s "$work/sleep" "$work/enlace"
refused "carpeta que es un enlace" "$work/enlace" "$sleeper"

if [ "$(id -u)" -eq 0 ]; then
  plant "$work/de-nobody" "$nobody_sleeper" nobody
  refused "carpeta de nobody" "$work/de-nobody" "$nobody_sleeper"

  plant "$work/pid-de-nobody" "$sleeper"
  chown nobody "$work/pid-de-nobody/postmaster.pid"
  refused "postmaster.pid de nobody" "$work/pid-de-nobody" "$sleeper"

  mkdir "$work/padre-de-nobody"
  plant "$work/padre-de-nobody/cluster" "$sleeper"
  chown nobody "$work/padre-de-nobody"
  refused "carpeta dentro de una de nobody" "$work/padre-de-nobody/cluster" "$sleeper"
else
  echo "Sin root: no se prueban carpetas de otro usuario." >&2
fi

# A real cluster: made whole under another name, then started; peer for the socket, md5
# for TCP; stopped by pg-cluster.
port=$((${CREARBD_TEST_PORT:-5432} + 10000))
if pg_isready -q -h localhost -p "$port"; then
  fail "el puerto $port ya está en uso; no se prueba un cluster real"
  exit 1
fi
password=" Pg;pa}s{s=w'o\"r%d+$RANDOM "
(umask 077 && printf '%s\n' "$password" >"$work/pgpass")
if ! "$pgc" start "$work/real" "$port" "$work/pgpass"; then
  fail "pg-cluster start falló"
  exit 1
fi
left=$(find "$work" -maxdepth 1 -name '.real.*')
[ -z "$left" ] || fail "quedan carpetas de la creación: $left"
[ -S "$work/real/.s.PGSQL.$port" ] || fail "el socket no está en la carpeta del cluster"

rules=$(cd / && as_owner psql -X -At -h "$work/real" -p "$port" -U postgres -d postgres -c \
  "select type, auth_method, coalesce(array_to_string(options, ','), '') from pg_hba_file_rules order by line_number")
expected=$'local|peer|map=propietario\nhost|md5|\nhost|md5|'
[ "$rules" = "$expected" ] || fail "pg_hba: se esperaba
$expected
y hay
$rules"
tcp=$(PGPASSWORD=$password psql -X -At -h localhost -p "$port" -U postgres -d postgres -c "show port")
[ "$tcp" = "$port" ] || fail "la conexión TCP con la clave no responde el puerto $port: $tcp"
if [ "$(id -u)" -eq 0 ]; then
  if (cd / && setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
    psql -X -At -h "$work/real" -p "$port" -U postgres -d postgres -c "select 1") >/dev/null 2>&1; then
    fail "otro usuario entra por el socket"
  fi
fi

pid=$(head -n 1 "$work/real/postmaster.pid")
"$pgc" stop "$work/real" || fail "pg-cluster stop falló con su propio cluster"
for _ in $(seq 1 50); do
  grep -q '^State:[[:space:]]*[^ZX]' "/proc/$pid/status" 2>/dev/null || break
  sleep 0.1
done
! grep -q '^State:[[:space:]]*[^ZX]' "/proc/$pid/status" 2>/dev/null || fail "el servidor $pid sigue en marcha"
"$pgc" stop "$work/real" || fail "pg-cluster stop de un cluster parado no termina bien"

if [ "$failures" -gt 0 ]; then
  echo "$failures fallos" >&2
  exit 1
fi
echo "pg-cluster: todo bien"

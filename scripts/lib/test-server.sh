# The private PostgreSQL server of the tests and the benchmarks, and the credentials they
# run with. Sourced (never run) by scripts/test, bench/migration/run.sh and
# bench/audit/run.sh:
#
#   . "$root/scripts/lib/test-server.sh"
#   test_server_check_port VARIABLE PORT       (optional: before a long build)
#   test_server_build BUILD [ARGUMENT...]      (optional: the build, as cmake --build ARGUMENTs)
#   test_server_start VARIABLE PORT WORK [FOLDER...]
#
# VARIABLE names the environment variable that chose PORT (for the messages). WORK is made
# anew, private, with the FOLDERs (private too) inside; the server's cluster goes in
# WORK/cluster and is stopped when the calling script exits. Exported afterwards:
# ODBCSYSINI (a private odbc.ini with the data source "pg-Postgres" on PORT),
# CREARBD_CREDENCIALES, CREARBD_TEST_PGPASSWORD, CREARBD_TEST_PORT, CREARBD_TEST_CLUSTER,
# CREARBD_TEST_SERVER_LOG and XDG_RUNTIME_DIR (WORK/xdg).

test_server_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
test_server_work=

test_server_stop() {
  [ -z "$test_server_work" ] || "$test_server_root/scripts/pg-cluster" stop "$test_server_work/cluster" || true
}

# Stops the calling script unless PORT is a port number (VARIABLE chose it).
test_server_check_port() {
  [[ $2 =~ ^[1-9][0-9]{0,4}$ ]] || { echo "$1 no es un puerto: $2" >&2; exit 1; }
}

# Installs what is missing (scripts/setup), configures BUILD (warnings as errors) and
# builds in it what the cmake --build ARGUMENTs say. BUILD must be the caller's own folder:
# one that another user made could hold binaries that user controls. The server's OS user
# reads the bulk files written in the folders that the build and the runs make, so the
# calling script goes on under umask 022, whatever umask its caller has; secrets are
# written under umask 077.
test_server_build() {
  local build=$1
  shift
  umask 022
  "$test_server_root/scripts/setup"
  "$test_server_root/scripts/own-folder" "$build" 755
  cmake -S "$test_server_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build "$build" "$@"
}

test_server_start() {
  local variable=$1 port=$2 work=$3
  shift 3
  test_server_check_port "$variable" "$port"

  # A server left running by an earlier, interrupted run is stopped first; the work folder
  # is used only when it is this user's own.
  if [ -e "$work" ] || [ -L "$work" ]; then
    "$test_server_root/scripts/own-folder" "$work"
    "$test_server_root/scripts/pg-cluster" stop "$work/cluster" || true
    rm -rf -- "$work"
  fi
  if pg_isready -q -h localhost -p "$port" 2>/dev/null; then
    echo "Ya hay un servidor escuchando en localhost:$port; detengalo o use $variable." >&2
    exit 1
  fi
  # Made here and now (mkdir fails if another account made it meanwhile) and private: only
  # the server's OS user may pass through it, to its cluster.
  (umask 077 && mkdir -- "$work" && mkdir -- "$work/odbc" "$work/xdg" && for f in "$@"; do mkdir -- "$work/$f"; done)
  if [ "$(id -u)" -eq 0 ]; then
    chgrp postgres -- "$work"
    chmod 710 -- "$work"
  fi

  # The superuser's password holds every character that connection strings give a meaning
  # to, blanks at both ends included, and a part drawn for this run, so that nobody else
  # on the machine knows it. It goes to the server in a private file, never on a command
  # line.
  local password
  password=" Pg;pa}s{s=w'o\"r%d+$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n') "
  (umask 077 && printf '%s\n' "$password" >"$work/pgpass")

  test_server_work=$work
  trap test_server_stop EXIT
  "$test_server_root/scripts/pg-cluster" start "$work/cluster" "$port" "$work/pgpass"

  # A private system odbc.ini with the data source, as the tool registers it.
  "$test_server_root/scripts/write-test-odbc-ini" "$work/odbc/odbc.ini" "$port"

  # The credentials: hostile values, so that quoting faults show. No copies before
  # destructive actions (the tests of the copies turn them on for themselves); the journal
  # and any copy go into WORK, never to the machine's own folders.
  local clave_rol="Tv'9;%x\"b" md5
  md5=$(printf '%s' "${clave_rol}Tarvo" | md5sum | cut -d' ' -f1)
  (umask 077 && cat >"$work/credenciales.conf") <<CONF
[General]
ClaveRol="$(printf '%s' "$clave_rol" | sed 's/\\/\\\\/g; s/"/\\"/g')"
ClaveRolMd5=md5$md5
ClaveCorsalMdb=Corsal2024!x7
ClaveEmpresMdb=Empres2024#q9
ClaveAdministradorInicial="1234567'890 3"
CopiasDeSeguridad=0
CarpetaCopias=$work/copias
FicheroRegistro=$work/registro/acciones.log
CarpetaInformes=$work/informes
CONF

  export ODBCSYSINI="$work/odbc"
  export CREARBD_CREDENCIALES="$work/credenciales.conf"
  export CREARBD_TEST_PGPASSWORD="$password"
  export CREARBD_TEST_PORT="$port"
  export CREARBD_TEST_CLUSTER="$work/cluster"
  export CREARBD_TEST_SERVER_LOG="$work/cluster/server.log"
  export XDG_RUNTIME_DIR="$work/xdg"
}

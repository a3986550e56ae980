#!/usr/bin/env bash
# scripts/setup's handling of postgresql-common's createcluster.conf: the line that keeps
# the server package from making a main cluster is there while the packages install, and
# the file is left exactly as it was, or absent if it was. It runs in a private mount
# namespace with a scratch /etc/postgresql-common and stand-ins for apt-get and dpkg-query,
# so that the machine's own files are never touched.
#
#   setup_test.sh SOURCE_FOLDER
set -uo pipefail
root=${1:?uso: setup_test.sh CARPETA_DEL_CODIGO}

if [ -z "${CREARBD_SETUP_TEST_NS:-}" ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
    echo "Hace falta root y unshare -m: se omite." >&2
    exit 77
  fi
  exec env CREARBD_SETUP_TEST_NS=1 unshare -m --propagation private bash "$0" "$@"
fi

failures=0
fail() {
  echo "FALLO: $*" >&2
  failures=$((failures + 1))
}

scratch=$(mktemp -d)
mount -t tmpfs tmpfs /etc/postgresql-common
# locale.gen is left alone too, whatever the machine has.
if [ -f /etc/locale.gen ]; then
  cp /etc/locale.gen "$scratch/locale.gen"
  mount --bind "$scratch/locale.gen" /etc/locale.gen
fi

conf=/etc/postgresql-common/createcluster.conf
mkdir "$scratch/bin"
# dpkg-query: every package missing but postgresql-common.
cat >"$scratch/bin/dpkg-query" <<'SH'
#!/bin/sh
for last; do :; done
[ "$last" = postgresql-common ] && printf 'install ok installed'
exit 0
SH
# apt-get: records the frontend it was given and, at install, the file as it is then.
cat >"$scratch/bin/apt-get" <<SH
#!/bin/sh
echo "\${DEBIAN_FRONTEND:-}" >>"$scratch/frontend"
case " \$* " in
*" install "*) cp "$conf" "$scratch/during" 2>/dev/null || : >"$scratch/during"
               exit \${FAKE_APT_RC:-0} ;;
esac
SH
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/locale-gen"
chmod +x "$scratch/bin/"*
export PATH="$scratch/bin:$PATH"

run_setup() { "$root/scripts/setup" >/dev/null 2>"$scratch/err"; }

during_has_line() {
  grep -qx 'create_main_cluster = false' "$scratch/during" ||
    fail "$1: sin create_main_cluster = false durante la instalación: $(cat "$scratch/during")"
}

left_clean() {
  local leftover
  leftover=$(find /etc/postgresql-common -name '*crearbd*')
  [ -z "$leftover" ] || fail "$1: quedan $leftover"
}

# The file as a host has it, ending without a newline and with its own mode.
printf 'ssl = on\ncreate_main_cluster = true' >"$conf"
chmod 640 "$conf"
cp -a "$conf" "$scratch/before"
run_setup || fail "con el fichero: setup falló: $(cat "$scratch/err")"
during_has_line "con el fichero"
cmp -s "$conf" "$scratch/before" || fail "con el fichero: no ha quedado como estaba: $(cat "$conf")"
[ "$(stat -c %a "$conf")" = 640 ] || fail "con el fichero: el modo es $(stat -c %a "$conf")"
left_clean "con el fichero"
grep -qvx noninteractive "$scratch/frontend" && fail "apt-get sin DEBIAN_FRONTEND=noninteractive"

# No file before: none after.
rm -f "$conf"
run_setup || fail "sin fichero: setup falló: $(cat "$scratch/err")"
during_has_line "sin fichero"
[ ! -e "$conf" ] || fail "sin fichero: ha quedado uno: $(cat "$conf")"
left_clean "sin fichero"

# A failed install puts it back too.
printf 'ssl = off\n' >"$conf"
cp -a "$conf" "$scratch/before"
FAKE_APT_RC=100 run_setup && fail "la instalación fallida no se ha notado"
cmp -s "$conf" "$scratch/before" || fail "tras un fallo: no ha quedado como estaba: $(cat "$conf")"
left_clean "tras un fallo"

# A run cut short leaves its copy: the next run puts the file back.
cp -a "$conf" "$conf.crearbd-guardado"
printf 'create_main_cluster = false\n' >>"$conf"
run_setup || fail "tras una interrupción: setup falló: $(cat "$scratch/err")"
cmp -s "$conf" "$scratch/before" || fail "tras una interrupción: no ha quedado como estaba: $(cat "$conf")"
left_clean "tras una interrupción"

umount /etc/locale.gen 2>/dev/null
rm -rf "$scratch"
if [ "$failures" -gt 0 ]; then
  echo "$failures fallos" >&2
  exit 1
fi
echo "setup: todo bien"

#!/usr/bin/env bash
# Builds the package with scripts/package, runs lintian on it (no error allowed), checks its
# control fields, its file list and its example credentials, and extracts it, maintainer
# script included, into the scratch root /var/tmp/crearbd-paquete-prueba-<port>/root, from
# which the text-mode tests run the program.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
port=${CREARBD_TEST_PORT:-5432}
scratch=/var/tmp/crearbd-paquete-prueba-$port
umask 022

fail() { echo "FALLO: $*" >&2; exit 1; }

# The server's OS user reads the bulk files under the scratch root: it must be able to
# traverse it, so it is 0755 and the caller's own.
"$root/scripts/own-folder" "$scratch" 755
rm -rf -- "$scratch/root" "$scratch/deb" "$scratch/control"
deb=$("$root/scripts/package" "$scratch/deb" | tail -n 1)
[ -f "$deb" ] || fail "scripts/package no dejó el paquete ($deb)"
echo "Paquete: $deb"

# lintian: warnings are shown, an error fails.
lintian_out=$(lintian --fail-on error --display-level '>=warning' --tag-display-limit 0 -- "$deb" 2>&1) ||
  { echo "$lintian_out" >&2; fail "lintian informa de errores"; }
echo "lintian:"; echo "${lintian_out:-  (nada)}"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = crearbd ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
for dep in odbc-postgresql unixodbc libqt6core6 libodbc2 libmdb3 libc6; do
  printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$dep" ||
    fail "Depends no tiene $dep: $depends"
done
[ "$(field Recommends)" = postgresql ] || fail "Recommends: $(field Recommends)"
printf '%s\n' "$depends" | grep -q postgresql-15 && fail "Depends exige el servidor: $depends"

# The file list: exactly the expected files, with their modes and owners. The sealed reader
# is listed when the build has one.
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort)
expected=$(sed -e '/^#/d' -e '/^$/d' "$here/expected_files.txt" | sort)
if ! printf '%s\n' "$actual" | grep -q '/usr/libexec/crearbd/crearbd-lector$'; then
  expected=$(printf '%s\n' "$expected" | grep -v '/usr/libexec/crearbd/')
fi
if [ "$actual" != "$expected" ]; then
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2 || true
  fail "la lista de ficheros del paquete no es la esperada (- esperada, + del paquete)"
fi
dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print; bad=1} END {exit bad}' ||
  fail "carpetas que no son 0755"

# Extracted: the example credentials hold the md5 form of their own example password.
dpkg-deb -x "$deb" "$scratch/root"
dpkg-deb -e "$deb" "$scratch/control"
example=$scratch/root/usr/share/doc/crearbd/examples/credenciales.conf
clave=$(sed -n 's/^ClaveRol="\(.*\)"$/\1/p' "$example")
md5=$(sed -n 's/^ClaveRolMd5=//p' "$example")
[ -n "$clave" ] && [ "$md5" = "md5$(printf '%s' "${clave}Tarvo" | md5sum | cut -d' ' -f1)" ] ||
  fail "ClaveRolMd5 del ejemplo no es la forma md5 de su ClaveRol"
grep -qx 'CarpetaCarga=/var/lib/crearbd/carga' "$example" || fail "el ejemplo no nombra la carpeta de carga"
zcat "$scratch/root/usr/share/man/man8/CrearBD.8.gz" | grep -q '^\.SH ESTADO DE SALIDA' ||
  fail "el manual no tiene su sección del estado de salida"

# The maintainer script makes the bulk-load folder, here under the scratch root: root, the
# server's group, 0750. Run twice, as an upgrade does.
for _ in 1 2; do DPKG_ROOT=$scratch/root sh "$scratch/control/postinst" configure; done
group=root
getent group postgres >/dev/null && group=postgres
[ "$(stat -c '%U:%G %a' "$scratch/root/var/lib/crearbd/carga")" = "root:$group 750" ] ||
  fail "carpeta de carga: $(stat -c '%U:%G %a' "$scratch/root/var/lib/crearbd/carga")"
[ -x "$scratch/root/usr/sbin/CrearBD" ] || fail "no está usr/sbin/CrearBD"
echo "Extraído en $scratch/root"

# What the benchmark scripts share; sourced, never run. Each script sets `root` (the
# checkout) first.

# The folder the benchmarks build in: CREARBD_BUILD_DIR, or one under /var/tmp of this
# checkout's own.
bench_build_dir() {
  printf '%s\n' "${CREARBD_BUILD_DIR:-/var/tmp/crearbd-build-bench-$(printf %s "$root" | md5sum | cut -c1-8)}"
}

# value NAME FILE: the value of a "NAME=value" line that a benchmark program printed.
value() { sed -n "s/^$1=//p" "$2"; }

# median N...: the median of the figures (the lower middle one of an even count).
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

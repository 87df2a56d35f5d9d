# Builds a library for 64-bit Windows from its Debian source, once, into the cache that the windows
# preset looks in (cmake/mingw-w64.cmake): Debian ships no such builds. Sourced by the scripts that
# build each library.
source "$(dirname "${BASH_SOURCE[0]}")/debian-source.sh"

corvana_windows_cache=${CORVANA_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/corvana/windows}

# corvana_build_windows_library PACKAGE BUILD [RECIPE]: unless a finished build of PACKAGE is cached,
# fetches its source and runs BUILD PREFIX in the unpacked folder; PREFIX is <cache>/<that folder's
# name>, e.g. openssl-3.0.20. What the fetch and BUILD print is shown only on failure. A RECIPE (any
# text that changes when BUILD builds something else) is kept in the stamp and named in PREFIX by
# its hash, and a build made to another recipe does not count. Such a build is left in place for the
# build folders that found it, but the newer prefix comes first in the preset's search.
corvana_build_windows_library() {
  local package=$1 build=$2 recipe=${3:-} stamp
  local cache=$corvana_windows_cache lock
  # Runs from other checkouts share the cache: one builds, the others wait and find its result.
  mkdir -p "$cache"
  exec {lock}>"$cache/.lock"
  flock "$lock"
  # A prefix counts only once its stamp is written, so an interrupted build is made again.
  for stamp in "$cache/$package"-*/.complete; do
    [[ -f $stamp ]] || continue
    [[ -z $recipe || $(<"$stamp") == "$recipe" ]] && return 0
  done

  local work="$cache/work/$package" source_dir prefix
  rm -rf "$work"
  mkdir -p "$work"
  source_dir=$(corvana_fetch_debian_source "$package" "$work" 2>"$work/fetch.log") ||
    { cat "$work/fetch.log" >&2; return 1; }
  prefix="$cache/$(basename "$source_dir")"
  [[ -z $recipe ]] || prefix+="_$(printf '%s' "$recipe" | md5sum | cut -c1-8)"
  echo "Building $(basename "$source_dir") for Windows into $prefix" >&2
  rm -rf "$prefix"
  (cd "$source_dir" && "$build" "$prefix") >"$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log" >&2; return 1; }
  printf '%s' "$recipe" >"$prefix/.complete"
  rm -rf "$work"
  rmdir "$cache/work" 2>/dev/null || true
}

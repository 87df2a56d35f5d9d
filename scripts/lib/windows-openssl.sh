#!/usr/bin/env bash
# Builds OpenSSL as static libraries for 64-bit Windows, once, into the cache that the windows
# preset looks in (cmake/mingw-w64.cmake). Debian ships no such build, so its source is cross-built.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/debian-source.sh"

cache=${CORVANA_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/corvana/windows}
# A prefix counts only once its stamp is written, so an interrupted build is made again.
for stamp in "$cache"/openssl-*/.complete; do
  [[ -f $stamp ]] && exit 0
done

work="$cache/work/openssl"
rm -rf "$work"; rmdir "$cache/work" 2>/dev/null || true
mkdir -p "$work"
source_dir=$(corvana_fetch_debian_source openssl "$work")
prefix="$cache/$(basename "$source_dir")"
echo "Building $(basename "$source_dir") for Windows into $prefix" >&2
rm -rf "$prefix"
(
  cd "$source_dir"
  ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- no-shared no-tests \
    --prefix="$prefix" --openssldir="$prefix/ssl" --libdir=lib
  make -j"$(nproc)" build_libs
  make install_dev
) >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; exit 1; }
touch "$prefix/.complete"
rm -rf "$work"; rmdir "$cache/work" 2>/dev/null || true

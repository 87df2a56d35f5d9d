#!/usr/bin/env bash
# Cross-builds OpenSSL's static libraries for 64-bit Windows, once; see windows-library.sh.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/windows-library.sh"

build_openssl() {
  ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- no-shared no-tests \
    --prefix="$1" --openssldir="$1/ssl" --libdir=lib
  make -j"$(nproc)" build_libs
  make install_dev
}

corvana_build_windows_library openssl build_openssl

# The libraries that both systems use. What only the Linux layer needs is found in src/platform.
find_package(Threads REQUIRED)

if(WIN32)
  # Debian has no OpenSSL for Windows: scripts/lib/windows-openssl.sh cross-builds static
  # libraries, which the toolchain file finds. FindOpenSSL then adds the ws2_32 and crypt32 they use.
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()
find_package(OpenSSL 3 REQUIRED)

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
endif()

# The libraries that both systems use. What only the Linux layer needs is found in src/platform.
find_package(Threads REQUIRED)

if(NOT WIN32)
  find_package(OpenSSL REQUIRED)
  find_package(PkgConfig REQUIRED)
endif()

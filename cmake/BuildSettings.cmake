# What holds for every target: language level, warnings, sanitizers and output folders.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
add_compile_options(-Wall -Wextra -Wshadow -Wno-missing-field-initializers
                    $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>)

# Clang checks each member that names its lock against the locks held where it is used, and the
# order in which two locks are taken (the beta part of the analysis); gcc has no such analysis,
# and the attributes are empty there.
option(CORVANA_THREAD_SAFETY "Check the lock annotations; needs clang" OFF)
if(CORVANA_THREAD_SAFETY)
  add_compile_options(-Wthread-safety -Wthread-safety-beta)
endif()

set(CORVANA_SANITIZE "" CACHE STRING "Sanitizers to build with, as -fsanitize takes them")
if(CORVANA_SANITIZE)
  add_compile_options(-fsanitize=${CORVANA_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -Og -g1)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${CORVANA_SANITIZE})
endif()

# CORVANA_SYSTEM names the folders whose sources are built; those of the other system are left out.
if(WIN32)
  set(CORVANA_SYSTEM windows)
  set(CORVANA_OTHER_SYSTEM linux)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  add_link_options(-static)
else()
  set(CORVANA_SYSTEM linux)
  set(CORVANA_OTHER_SYSTEM windows)
endif()

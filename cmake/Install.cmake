# What `cmake --install` lays out. The library reads its shader files from the folder of the host's
# executable, and looks for a companion there first, then by its bare name; the layout follows:
#   Windows: bin/ holds Corvana.dll, the companions' DLLs, the shader files and the viewer, with the
#            import library in lib/; a host keeps them all beside its executable.
#   Linux:   lib/ holds libcorvana.so with its version links and the companions, which the library
#            finds by name through its own run path; bin/ holds the viewer with the shader files
#            beside it (src/render installs them).
# Every path is relative to the prefix, so an installed tree can be moved whole.
include(CMakePackageConfigHelpers)

set(CORVANA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Corvana)

# Where a program in bin/ finds the library in lib/, said from bin/.
file(RELATIVE_PATH corvana_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set_target_properties(corvana PROPERTIES INSTALL_RPATH $ORIGIN)
set_target_properties(corvana-viewer PROPERTIES INSTALL_RPATH $ORIGIN/${corvana_bin_to_lib})

install(TARGETS corvana EXPORT CorvanaTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/corvana/corvana.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvana)
# The companions are loaded by their file names, so they are installed as built, without import
# libraries: nothing links to them.
install(TARGETS Kelvaro Sonvelt
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} EXCLUDE_FROM_ALL)
install(TARGETS corvana-viewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# find_package(Corvana) gives Corvana::corvana and Corvana_SHADERS, the shader files that a host
# copies beside its executable.
install(EXPORT CorvanaTargets NAMESPACE Corvana:: DESTINATION ${CORVANA_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/CorvanaConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/CorvanaConfig.cmake
                              INSTALL_DESTINATION ${CORVANA_CMAKE_DIR}
                              PATH_VARS CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CorvanaConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CorvanaConfig.cmake
              ${PROJECT_BINARY_DIR}/CorvanaConfigVersion.cmake
        DESTINATION ${CORVANA_CMAKE_DIR})

# pkg-config finds its prefix from where the file lies, so it moves with the tree as well.
file(RELATIVE_PATH CORVANA_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" CORVANA_PC_PREFIX "\${pcfiledir}/${CORVANA_PC_PREFIX}")
get_target_property(CORVANA_PC_LIBRARY corvana OUTPUT_NAME)
if(NOT CORVANA_PC_LIBRARY)
  set(CORVANA_PC_LIBRARY corvana)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/corvana.pc.in ${PROJECT_BINARY_DIR}/corvana.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/corvana.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

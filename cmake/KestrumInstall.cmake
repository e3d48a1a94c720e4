# What `cmake --install` lays out under the prefix:
#   lib/              libkestrum, the SQLite and PostgreSQL providers and the platform stand-ins they
#                     need (versioned)
#   include/kestrum/  every header of src/, platform/ and providers/, in its folder ("ole/bstr.h")
#   lib/cmake/Kestrum the CMake package: find_package(Kestrum) gives Kestrum::kestrum, Kestrum::sqlite,
#                     Kestrum::postgres, ...
#   lib/pkgconfig     kestrum.pc
include(CMakePackageConfigHelpers)

# The installed targets, each named Kestrum::<name without "kes_">.
set(kestrum_installed_targets
  kes_types kes_system kes_qrbase kes_registry kes_ole kes_wendle kes_geometry kes_statistics
  kes_logicalnet kes_nameexpander kes_datatransfer kes_topoengine kes_xmldom kes_interfaces kestrum kes_sqlite
  kes_postgres)
foreach(target IN LISTS kestrum_installed_targets)
  string(REGEX REPLACE "^kes_" "" exported ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${exported})
endforeach()

install(TARGETS ${kestrum_installed_targets} EXPORT KestrumTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(root src platform providers)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${root}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrum
    FILES_MATCHING PATTERN "*.h"
    # The integration's work types and passes are the engine's own: no caller includes them.
    REGEX "topoengine/integrator\\.h$" EXCLUDE)
endforeach()

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrum)
install(EXPORT KestrumTargets NAMESPACE Kestrum:: DESTINATION ${package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KestrumConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KestrumConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KestrumConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KestrumConfig.cmake ${PROJECT_BINARY_DIR}/KestrumConfigVersion.cmake
  DESTINATION ${package_dir})

# The .pc file finds the prefix from its own folder, so it holds wherever --prefix puts it.
file(RELATIVE_PATH pkgconfig_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" pkgconfig_to_prefix ${pkgconfig_to_prefix})
configure_file(${PROJECT_SOURCE_DIR}/cmake/kestrum.pc.in ${PROJECT_BINARY_DIR}/kestrum.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kestrum.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Helpers shared by every folder's CMakeLists.

# kestrum_platform_library(name): one stand-in of the platform, built from every .cpp of its folder
# into a shared object of its own, so that each keeps one copy of its process-wide state (class
# table, error information, registry connection).
function(kestrum_platform_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} SHARED ${sources})
  kestrum_include_root(${name} PUBLIC ${PROJECT_SOURCE_DIR}/platform)
  kestrum_shared_library(${name})
endfunction()

# kestrum_include_root(target PUBLIC|INTERFACE folder): `folder` is where the target's headers are
# found from inside the build tree; an installed target finds them all under include/kestrum, which
# keeps their folder names ("ole/bstr.h", "interfaces/rows.h", "sqlite/sqlite_workspace.h").
function(kestrum_include_root target scope folder)
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${folder}>
                                                $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kestrum>)
endfunction()

# kestrum_shared_library(target): a shared object that is installed: versioned file names with the
# SONAME libNAME.so.MAJOR.MINOR (the interfaces may change between minor releases before 1.0), and
# a run path of its own folder, where it finds the project's other shared objects once installed.
function(kestrum_shared_library target)
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
    INSTALL_RPATH "$ORIGIN")
endfunction()

# kestrum_test(name LIBS ... [SHARDS n]): one GoogleTest executable from every *_test.cpp of the
# folder (and any other .cpp there, such as fixtures). It reaches the shared helpers as
# "test_support/..." (kes_test_support) and a sibling folder's helpers by their path below tests/,
# and runs on a registry file of its own (tests/support/own_registry.cpp), however it is started.
# ctest runs it as n entries (name_1 of n ...), each a GoogleTest shard with a temporary folder of
# its own, so that a long program does not keep the test stage waiting on it.
function(kestrum_test name)
  cmake_parse_arguments(T "" "SHARDS" "LIBS" ${ARGN})
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(own_registry ${PROJECT_SOURCE_DIR}/tests/support/own_registry.cpp)
  set_source_files_properties(${own_registry} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  add_executable(${name} ${sources} ${own_registry})
  target_link_libraries(${name} PRIVATE ${T_LIBS} kes_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Test code runs little and compiles faster unoptimised: -O0 in the sanitizer build, -O1 in the
  # optimised ones, whose tests check the library as it is optimised.
  if(KESTRUM_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  else()
    target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
  endif()
  foreach(shard RANGE 1 ${T_SHARDS})
    set(entry ${name})
    if(T_SHARDS GREATER 1)
      set(entry ${name}_${shard}_of_${T_SHARDS})
    endif()
    math(EXPR index "${shard} - 1")
    set(scratch ${CMAKE_BINARY_DIR}/test-scratch/${entry})
    file(MAKE_DIRECTORY ${scratch})
    set(environment "TMPDIR=${scratch}" "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1" "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
    if(T_SHARDS GREATER 1)
      list(APPEND environment "GTEST_TOTAL_SHARDS=${T_SHARDS}" "GTEST_SHARD_INDEX=${index}")
    endif()
    add_test(NAME ${entry} COMMAND ${name})
    set_tests_properties(${entry} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 900)
  endforeach()
endfunction()

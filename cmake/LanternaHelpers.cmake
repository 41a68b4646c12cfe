# Shared build helpers: warnings, sanitizers, tests, fuzz targets, benchmarks.

include(GoogleTest)

add_library(lanterna_options INTERFACE)
target_include_directories(lanterna_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(lanterna_options INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(LANTERNA_WERROR)
  target_compile_options(lanterna_options INTERFACE -Werror)
endif()
if(LANTERNA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Third-party headers whose harmless internals the sanitizers would report on every use.
    add_compile_options(-fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/cmake/sanitizer_ignorelist.txt)
  endif()
endif()

# ThreadSanitizer (clang) for the race runs of scripts/tsan.sh; not combinable with
# the address sanitizer above.
option(LANTERNA_TSAN "Build with ThreadSanitizer (clang; scripts/tsan.sh)" OFF)
if(LANTERNA_TSAN)
  if(LANTERNA_SANITIZE)
    message(FATAL_ERROR "LANTERNA_TSAN and LANTERNA_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Adds a subdirectory only when it already has a CMakeLists.txt, so folders can
# grow one subsystem at a time.
function(lanterna_add_optional_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Every test runs through this launcher: HOME, the XDG folders and TMPDIR point
# into a temporary folder of its own, removed once the test and the processes it
# started have ended. Tests added with add_test put it before their command.
set(LANTERNA_TEST_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/run-isolated.sh)

# Tests whose windows need a display of their own run through this one too, inside
# the private home: a private Xvfb and session bus for the test's command alone.
set(LANTERNA_OWN_DISPLAY_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/own-display.sh)

# lanterna_use_test_launcher(target [OWN_DISPLAY])
# Makes `target` run through LANTERNA_TEST_LAUNCHER (and with OWN_DISPLAY through
# LANTERNA_OWN_DISPLAY_LAUNCHER inside it) when GoogleTest lists and runs its tests.
function(lanterna_use_test_launcher target)
  cmake_parse_arguments(L "OWN_DISPLAY" "" "" ${ARGN})
  set(launcher ${LANTERNA_TEST_LAUNCHER})
  if(L_OWN_DISPLAY)
    list(APPEND launcher ${LANTERNA_OWN_DISPLAY_LAUNCHER})
  endif()
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.29)
    set_target_properties(${target} PROPERTIES TEST_LAUNCHER "${launcher}")
  else()
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  endif()
endfunction()

# The test executables share one precompiled header: GoogleTest and the standard
# headers most tests include are parsed once per build instead of once per test
# source (1-1.7 s of clang's time each in the sanitizer build). On by default with
# clang only: GCC 12 reports false -Warray-bounds warnings inside the standard
# headers when they come from a precompiled header (they are errors here). Off by
# default when a compiler launcher such as ccache is set: ccache does not cache
# sources compiled with a precompiled header unless its sloppiness settings allow it.
if(CMAKE_CXX_COMPILER_LAUNCHER OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(lanterna_test_pch_default OFF)
else()
  set(lanterna_test_pch_default ON)
endif()
option(LANTERNA_TEST_PCH "Test executables share one precompiled header" ${lanterna_test_pch_default})
if(LANTERNA_TESTS AND LANTERNA_TEST_PCH)
  # An executable, so that its header is built with the same position-independence
  # flags (-fPIE) as the test executables that reuse it.
  set(pch_source ${CMAKE_BINARY_DIR}/lanterna_test_pch.cpp)
  if(NOT EXISTS ${pch_source})
    file(WRITE ${pch_source} "// The precompiled header's own executable: GoogleTest's main only.\n")
  endif()
  add_executable(lanterna_test_pch ${pch_source})
  target_link_libraries(lanterna_test_pch PRIVATE lanterna_options GTest::gtest GTest::gtest_main)
  # Every test is compiled with -pthread (most get it from GTK anyway): a header
  # built without its _REENTRANT would not be used for them.
  target_compile_options(lanterna_test_pch PRIVATE -pthread)
  target_precompile_headers(lanterna_test_pch PRIVATE
    <gtest/gtest.h> <algorithm> <chrono> <cstdlib> <filesystem> <fstream> <functional>
    <memory> <sstream> <string> <thread> <vector>)
endif()

# lanterna_add_test(name SOURCES a.cpp b.cpp LIBS x y [LABELS l] [TIMEOUT s]
#                   [OWN_DISPLAY] [SERIAL])
# OWN_DISPLAY: each of its tests runs on an X display and a session bus of its own
# (cmake/own-display.sh), so it may run beside other tests even when its windows
# depend on the focus or it clicks through the X server on whatever window is on
# top (another test's window on a shared display would take the focus or the click).
# SERIAL: its tests run while no other test runs: nested modal windows over pages
# whose loads must not starve behind a loaded machine.
# Builds a GoogleTest executable and registers its tests with CTest. Without
# LANTERNA_TESTS the executable is only declared (never built, no GoogleTest
# needed), so folders may still set its properties.
function(lanterna_add_test name)
  cmake_parse_arguments(T "SERIAL;OWN_DISPLAY" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT LANTERNA_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE lanterna_options ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(TARGET lanterna_test_pch)
    target_compile_options(${name} PRIVATE -pthread)
    target_precompile_headers(${name} REUSE_FROM lanterna_test_pch)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  # An empty value would vanish from the list and shift every name after it onto
  # the wrong value, so LABELS is only given when there are labels.
  set(properties TIMEOUT ${T_TIMEOUT} RUN_SERIAL ${serial})
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  if(T_OWN_DISPLAY)
    lanterna_use_test_launcher(${name} OWN_DISPLAY)
  else()
    lanterna_use_test_launcher(${name})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${properties})
endfunction()

# lanterna_add_fuzz(name SOURCES f.cpp LIBS x [SECONDS n] [SEEDS file...] [SEED_VALUES_FROM xml...])
# With LANTERNA_FUZZ (clang) builds a libFuzzer target and runs it for a bounded
# time as a test; otherwise builds nothing. SEEDS are files the run starts from;
# SEED_VALUES_FROM takes every attribute value of the given XML files as a seed.
function(lanterna_add_fuzz name)
  cmake_parse_arguments(F "" "SECONDS" "SOURCES;LIBS;SEEDS;SEED_VALUES_FROM" ${ARGN})
  if(NOT LANTERNA_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE lanterna_options ${F_LIBS})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  # libFuzzer reads every folder after the first as seeds and writes new finds to the first.
  set(seeds ${CMAKE_CURRENT_BINARY_DIR}/${name}_seeds)
  file(REMOVE_RECURSE ${seeds})
  file(MAKE_DIRECTORY ${seeds})
  foreach(seed IN LISTS F_SEEDS)
    file(COPY ${seed} DESTINATION ${seeds})
  endforeach()
  set(index 0)
  foreach(xml IN LISTS F_SEED_VALUES_FROM)
    file(READ ${xml} text)
    string(REGEX MATCHALL "=\"[^\"]*\"" values "${text}")
    list(REMOVE_DUPLICATES values)
    foreach(value IN LISTS values)
      string(REGEX REPLACE "^=\"(.*)\"$" "\\1" value "${value}")
      file(WRITE ${seeds}/value_${index} "${value}")
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${F_SEEDS} ${F_SEED_VALUES_FROM})
  add_test(NAME ${name} COMMAND ${LANTERNA_TEST_LAUNCHER} $<TARGET_FILE:${name}> -max_total_time=${F_SECONDS} -rss_limit_mb=2048 ${corpus} ${seeds})
  # Its run time as its cost, so that a first suite run (no timings recorded yet)
  # starts the fuzz runs early instead of leaving one of them for the end.
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600 COST ${F_SECONDS})
endfunction()

# lanterna_add_bench(name SOURCES b.cpp LIBS x): a Google Benchmark executable,
# run by scripts/bench.sh, never by the tests.
function(lanterna_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT LANTERNA_BENCH)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE lanterna_options ${B_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

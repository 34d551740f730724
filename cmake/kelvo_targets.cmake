# One static library per area, so that a change rebuilds little. Every library shares one
# precompiled header for the standard library and the JSON type; the kernel has its own.

set(KELVO_PCH_HEADERS
  <algorithm> <cstdint> <functional> <map> <memory> <optional> <string> <string_view>
  <vector> <nlohmann/json.hpp>)

function(kelvo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;SYSTEM_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${KELVO_CORE_DIR}/include ${KELVO_CORE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} nlohmann_json::nlohmann_json Threads::Threads)
  if(ARG_SYSTEM_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_SYSTEM_DEPS})
  endif()
  if(TARGET kelvo_pch)
    target_precompile_headers(${name} REUSE_FROM kelvo_pch)
  endif()
endfunction()

# Test executables: one per area; CTest sees each test case on its own, so `ctest -j` spreads
# them over the cores. An ENVIRONMENT variable (one NAME=value) reaches every test case of the
# program.
function(kelvo_test name)
  cmake_parse_arguments(ARG "" "ENVIRONMENT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kelvo_test_support GTest::gtest GTest::gmock
                        GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${KELVO_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM kelvo_test_pch)
  set(properties TIMEOUT 300)
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# Benchmark programs stay out of the default build, which is what the tests need: they build
# with the `kelvo_benchmarks` target (scripts/build builds it too).
add_custom_target(kelvo_benchmarks)
function(kelvo_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  if(TARGET kelvo_pch)
    target_precompile_headers(${name} REUSE_FROM kelvo_pch)
  endif()
  add_dependencies(kelvo_benchmarks ${name})
endfunction()

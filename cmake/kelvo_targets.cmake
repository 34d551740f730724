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
# them over the cores.
function(kelvo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kelvo_test_support GTest::gtest GTest::gmock
                        GTest::gtest_main)
  if(TARGET kelvo_pch)
    target_precompile_headers(${name} REUSE_FROM kelvo_pch)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()

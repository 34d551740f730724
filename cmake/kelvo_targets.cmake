# One static library per area, so that a change rebuilds little. Every library shares one
# precompiled header for the standard library and the JSON type; the kernel has its own.

set(KELVO_PCH_HEADERS
  <algorithm> <cstdint> <functional> <map> <memory> <optional> <string> <string_view>
  <vector> <nlohmann/json.hpp>)

# The programs a person runs (kelvo-core, kelvo_app) land together in one folder of the build, as
# they do in an install: the shell finds its core beside itself, and the scripts know one place.
set(KELVO_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)
function(kelvo_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELVO_PROGRAM_DIR})
endfunction()

# A library is a folder. The headers other targets may include sit in <folder>/include, under the
# library's own prefix (document/include/document/body.hpp is "document/body.hpp"): that is the
# library's public root. Every other header of the folder is private: the library, and its own
# white-box tests, find it by its path in the folder (the private root), and no other target can.
# DEPS are the libraries the public headers need, PRIVATE_DEPS those only the sources need. A folder
# whose first source has not arrived yet is an interface library: it holds its place in the order of
# libraries, and what links it gets its DEPS. HEADERS names public headers of the library that sit in
# a folder another library publishes (values' in include/kelvo): whoever includes one links this.
function(kelvo_library name)
  cmake_parse_arguments(ARG "OWN_PCH" "" "SOURCES;DEPS;PRIVATE_DEPS;HEADERS" ${ARGN})
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT ARG_SOURCES)
    add_library(${name} INTERFACE)
    if(EXISTS ${folder}/include)
      target_include_directories(${name} INTERFACE ${folder}/include)
    endif()
    set_target_properties(${name} PROPERTIES KELVO_PRIVATE_ROOT ${folder})
    set_property(GLOBAL APPEND PROPERTY KELVO_LIBRARIES ${name})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  if(ARG_HEADERS)
    list(TRANSFORM ARG_HEADERS PREPEND ${KELVO_CORE_DIR}/include/)
    set_target_properties(${name} PROPERTIES KELVO_HEADERS "${ARG_HEADERS}")
  endif()
  if(EXISTS ${folder}/include)
    target_include_directories(${name} PUBLIC ${folder}/include)
  endif()
  target_include_directories(${name} PRIVATE ${folder})
  set_target_properties(${name} PROPERTIES KELVO_PRIVATE_ROOT ${folder})
  set_property(GLOBAL APPEND PROPERTY KELVO_LIBRARIES ${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(TARGET kelvo_pch AND NOT ARG_OWN_PCH)
    target_precompile_headers(${name} REUSE_FROM kelvo_pch)
  endif()
endfunction()

# Under KELVO_SANITIZE, instruments one target of the code a sanitized test program examines; a
# target that shares the common precompiled header takes its instrumented twin, as the compiler
# refuses a header built with other options. ONLY names the sanitizers the target takes of those
# the build asks for.
function(kelvo_sanitize target)
  cmake_parse_arguments(ARG "" "" "ONLY" ${ARGN})
  if(NOT KELVO_SANITIZE)
    return()
  endif()
  set(options ${KELVO_SANITIZE_OPTIONS})
  if(ARG_ONLY)
    string(REPLACE "," ";" asked "${KELVO_SANITIZE}")
    set(kept)
    foreach(sanitizer IN LISTS asked)
      if(sanitizer IN_LIST ARG_ONLY)
        list(APPEND kept ${sanitizer})
      endif()
    endforeach()
    if(NOT kept)
      return()
    endif()
    list(JOIN kept "," kept)
    set(options -fsanitize=${kept})
  endif()
  target_compile_options(${target} PRIVATE ${options})
  get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(reused STREQUAL "kelvo_pch")
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM kelvo_pch_sanitized)
    add_dependencies(${target} kelvo_pch_sanitized)
  endif()
endfunction()

# A private folder named like another library's public prefix would make an include ambiguous to
# its reader ("mesh/x.hpp": the mesh library's, or this library's own folder?), so the configure
# step refuses one. Called once every library is declared.
function(kelvo_check_private_folders)
  get_property(libraries GLOBAL PROPERTY KELVO_LIBRARIES)
  set(prefixes)
  foreach(library ${libraries})
    get_target_property(root ${library} KELVO_PRIVATE_ROOT)
    file(GLOB public LIST_DIRECTORIES true RELATIVE ${root}/include ${root}/include/*)
    list(APPEND prefixes ${public})
  endforeach()
  foreach(library ${libraries})
    get_target_property(root ${library} KELVO_PRIVATE_ROOT)
    file(GLOB folders LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
    foreach(folder ${folders})
      if(IS_DIRECTORY ${root}/${folder} AND NOT folder STREQUAL "include" AND folder IN_LIST prefixes)
        message(FATAL_ERROR "${root}/${folder} is private to ${library} but named like the public prefix "
                            "\"${folder}/\" of a library: give the folder another name")
      endif()
    endforeach()
  endforeach()
endfunction()

# Every source of the bus, of the modelling library and of the command libraries keeps its own
# helpers in a namespace named after it (<name>_detail), and those namespaces are not anonymous: two
# sources of one name, in one target or in two, would share theirs, and the program would break
# without a word from the compiler. So the configure step refuses a second source of a name.
function(kelvo_unique_stems owner)
  get_property(known GLOBAL PROPERTY KELVO_SOURCE_STEMS)
  foreach(source ${ARGN})
    get_filename_component(stem ${source} NAME_WE)
    list(FIND known ${stem} at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${owner}: a source named ${stem}.cpp exists already; give ${source} another name")
    endif()
    list(APPEND known ${stem})
  endforeach()
  set_property(GLOBAL PROPERTY KELVO_SOURCE_STEMS ${known})
endfunction()

# A command family, or a frame several families share, is a library of its own over the bus's
# command API (bus/command/): its folder holds its sources and private headers (included by their
# bare names), a frame's public headers sit in its include/<frame>/. It reaches the bus through the
# API alone, the replay only when it declares REPLAY, and another family never: what families share
# is a frame or a domain library, listed in DEPS. The build holds it: nothing undeclared is on its
# include path.
function(kelvo_command_library name)
  cmake_parse_arguments(ARG "REPLAY" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.cpp)
  kelvo_unique_stems(${name} ${sources})
  kelvo_library(${name} SOURCES ${sources} DEPS kelvo_bus ${ARG_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
  if(ARG_REPLAY)
    target_link_libraries(${name} PRIVATE kelvo_bus_replay)
  endif()
  set_property(GLOBAL APPEND PROPERTY KELVO_COMMAND_LIBRARIES ${name})
endfunction()

# What a test or a benchmark of one library's insides may also read: that library's private root.
function(kelvo_white_box target library)
  get_target_property(root ${library} KELVO_PRIVATE_ROOT)
  if(NOT root)
    message(FATAL_ERROR "${library} has no private headers for ${target} to read")
  endif()
  target_include_directories(${target} PRIVATE ${root})
endfunction()

# Test executables: one per area; CTest sees each suite (and each case of a parameterised suite)
# on its own, so `ctest -j` spreads them over the cores; `ctest -R Suite` picks a suite, the
# program's --gtest_filter one case. An ENVIRONMENT variable (one NAME=value) reaches every test
# case of the program. PRECOMPILE gives the program a precompiled header of its own in place of the
# tests' common one.
function(kelvo_test name)
  cmake_parse_arguments(ARG "" "ENVIRONMENT" "SOURCES;DEPS;WHITE_BOX;PRECOMPILE;CASE_PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  foreach(library ${ARG_WHITE_BOX})
    kelvo_white_box(${name} ${library})
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kelvo_test_support kelvo_test_json GTest::gtest GTest::gmock
                        GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${KELVO_TEST_COMPILE_OPTIONS})
  if(ARG_PRECOMPILE)
    target_precompile_headers(${name} PRIVATE ${ARG_PRECOMPILE})
  else()
    target_precompile_headers(${name} REUSE_FROM kelvo_test_pch)
  endif()
  set(properties TIMEOUT 300)
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  kelvo_discover_test_groups(${name} PROPERTIES ${properties} CASE_PROPERTIES ${ARG_CASE_PROPERTIES})
endfunction()

# The CTest tests of a test program, written when CTest runs after the program changed (see
# kelvo_test_groups.cmake for how its cases are grouped). KELVO_TEST_COSTS, set where the tests are
# added, gives the long ones their COST, KELVO_TEST_SPLIT the suites whose every case is a test of
# its own, and KELVO_TEST_TIMEOUTS the tests whose timeout is not the program's.
set(KELVO_TEST_GROUPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/kelvo_test_groups.cmake)
function(kelvo_discover_test_groups target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES;CASE_PROPERTIES" ${ARGN})
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  set(properties "")
  foreach(property IN LISTS ARG_PROPERTIES)
    string(APPEND properties " [==[${property}]==]")
  endforeach()
  set(costs "")
  foreach(cost IN LISTS KELVO_TEST_COSTS)
    string(APPEND costs " [==[${cost}]==]")
  endforeach()
  set(split "")
  foreach(pattern IN LISTS KELVO_TEST_SPLIT)
    string(APPEND split " [==[${pattern}]==]")
  endforeach()
  set(timeouts "")
  foreach(entry IN LISTS KELVO_TEST_TIMEOUTS)
    string(APPEND timeouts " [==[${entry}]==]")
  endforeach()
  set(case_properties "")
  foreach(entry IN LISTS ARG_CASE_PROPERTIES)
    string(APPEND case_properties " [==[${entry}]==]")
  endforeach()
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  if(NOT EXISTS [==[${ctest_file}]==] OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include([==[${KELVO_TEST_GROUPS_SCRIPT}]==])
    kelvo_write_test_groups(EXECUTABLE [==[$<TARGET_FILE:${target}>]==]
                            WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]
                            CTEST_FILE [==[${ctest_file}]==]
                            LIST_TIMEOUT 60
                            PROPERTIES${properties}
                            COSTS${costs}
                            SPLIT${split}
                            TIMEOUTS${timeouts}
                            CASE_PROPERTIES${case_properties})
  endif()
  include([==[${ctest_file}]==])
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Benchmark programs stay out of the default build, which is what the tests need: they build
# with the `kelvo_benchmarks` target (scripts/build builds it too).
add_custom_target(kelvo_benchmarks)
function(kelvo_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;WHITE_BOX" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  foreach(library ${ARG_WHITE_BOX})
    kelvo_white_box(${name} ${library})
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  if(TARGET kelvo_pch)
    target_precompile_headers(${name} REUSE_FROM kelvo_pch)
  endif()
  add_dependencies(kelvo_benchmarks ${name})
endfunction()

# What every target of the tree links and whose headers it holds, for scripts/check-layers, which
# compares each include with what its target declares: the build alone would let a target read the
# headers of whatever its dependencies pass on. Written when the top directory is done, once every
# target exists. HEADERS of a target (the KELVO_HEADERS property) claims headers that sit in a
# folder another target publishes.
function(kelvo_json_list out)
  set(items)
  foreach(item IN LISTS ARGN)
    string(REPLACE "\\" "\\\\" item "${item}")
    string(REPLACE "\"" "\\\"" item "${item}")
    list(APPEND items "\"${item}\"")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

function(kelvo_collect_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    kelvo_collect_targets(${child} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(kelvo_write_target_graph)
  kelvo_collect_targets(${CMAKE_SOURCE_DIR} targets)
  set(entries)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    set(fields "\"type\": \"${type}\"")
    foreach(pair "source_dir;SOURCE_DIR" "sources;SOURCES" "include_dirs;INCLUDE_DIRECTORIES"
                 "public_dirs;INTERFACE_INCLUDE_DIRECTORIES" "private_root;KELVO_PRIVATE_ROOT"
                 "headers;KELVO_HEADERS" "links;LINK_LIBRARIES" "public_links;INTERFACE_LINK_LIBRARIES")
      list(GET pair 0 key)
      list(GET pair 1 property)
      get_target_property(value ${target} ${property})
      if(NOT value)
        set(value)
      endif()
      kelvo_json_list(value ${value})
      string(APPEND fields ", \"${key}\": ${value}")
    endforeach()
    list(APPEND entries "  \"${target}\": {${fields}}")
  endforeach()
  list(JOIN entries ",\n" body)
  file(WRITE ${CMAKE_BINARY_DIR}/kelvo_targets.json
       "{\"source_dir\": \"${CMAKE_SOURCE_DIR}\", \"targets\": {\n${body}\n}}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kelvo_write_target_graph)

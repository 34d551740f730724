# Compiler settings shared by every target of the project.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
# -O3 buys nothing measurable here and costs compile time on small CI machines.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")

# Replays compare geometry digests: floating-point results must not depend on the build.
add_compile_options(-ffp-contract=off -fno-fast-math)
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# Designated initializers name what they set; every member they leave out keeps its default.
add_compile_options(-Wno-missing-field-initializers)

# The sanitizers instrument only the targets that call kelvo_sanitize(): the code a sanitized test
# program is there to examine. What that code leans on (the rest of the kernel, the sketch, the
# document) builds plain, in a fraction of the time, and every program links the runtime. Frame
# pointers everywhere keep the reports' stacks whole through the plain code.
option(KELVO_SANITIZE "Build with a sanitizer (thread, address, undefined)" "")
set(KELVO_SANITIZE_OPTIONS)
if(KELVO_SANITIZE)
  set(KELVO_SANITIZE_OPTIONS -fsanitize=${KELVO_SANITIZE})
  add_compile_options(-fno-omit-frame-pointer)
  add_link_options(-fsanitize=${KELVO_SANITIZE})
  # -O1: the checks find the same faults at it as at -O2, and an instrumented batch compiles in
  # little more than half the time (a mesh batch under both sanitizers: 42 s against 74 s).
  set(CMAKE_CXX_FLAGS_RELEASE "-O1 -DNDEBUG")
  set(CMAKE_C_FLAGS_RELEASE "-O1 -DNDEBUG")
endif()

# Batches of source files compiled as one: each batch parses the shared headers once, and a
# cache lookup hashes the large precompiled header once per batch instead of once per file.
# Helpers in anonymous namespaces therefore need names unique across their target: a batch size
# of 0 (one batch per target) shows every clash at once.
option(KELVO_UNITY_BUILD "Compile the sources of each target in batches" ON)
set(KELVO_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per batch (0: the whole target)")
set(CMAKE_UNITY_BUILD ${KELVO_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KELVO_UNITY_BATCH_SIZE})

# __FILE__ (in test failure messages, for one) names files relative to the source root, so that
# the object files of two clones in different folders are the same and the cache serves both.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

find_program(KELVO_CCACHE ccache)
if(KELVO_CCACHE)
  # Precompiled headers need these sloppiness settings or ccache never hits. With paths taken
  # relative to the source root, a fresh clone in another folder (as CI makes) hits the cache its
  # predecessor filled, as long as its build folder lies inside it.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      ${KELVO_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# The default linker takes seconds per test program; lld or gold take a fraction of that, and
# there is one program per test area.
include(CheckLinkerFlag)
foreach(linker lld gold)
  check_linker_flag(CXX -fuse-ld=${linker} KELVO_LINKER_${linker})
  if(KELVO_LINKER_${linker})
    add_link_options(-fuse-ld=${linker})
    break()
  endif()
endforeach()

# Test programs are compiled without optimisation: they are mostly assertions over calls into the
# libraries, which keep the full optimisation, and their large JSON literals made them half of a
# cold build at -O1 (an end-to-end batch took 54 s at -O1 and 26 s at -O0).
set(KELVO_TEST_COMPILE_OPTIONS $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O0>)

find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)

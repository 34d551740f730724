# Writes the build identity of the working tree as C++ constants (cmake -P script).
# Inputs: OUT, SOURCE_DIR, VERSION.
set(commit "00000000")
set(commits 0)
set(dirty false)
set(dirty_hash "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=8 HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0)
    set(commit ${out})
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                    OUTPUT_VARIABLE commits OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
                    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE status ERROR_QUIET)
    if(NOT status STREQUAL "")
      set(dirty true)
      # Names the uncommitted changes, so that two dirty builds of one commit differ in their id.
      execute_process(COMMAND ${GIT_EXECUTABLE} diff HEAD --no-ext-diff --no-color WORKING_DIRECTORY ${SOURCE_DIR}
                      OUTPUT_VARIABLE changes ERROR_QUIET)
      string(SHA1 changes_hash "${changes}")
      string(SUBSTRING ${changes_hash} 0 8 dirty_hash)
    endif()
  endif()
endif()
string(TIMESTAMP built_at "%Y-%m-%d" UTC)
set(text "// Generated at build time; do not edit.
#include \"base/build_info.hpp\"
namespace kelvo::build_values {
const char* const version = \"${VERSION}\";
const char* const commit = \"${commit}\";
const int commits = ${commits};
const bool dirty = ${dirty};
const char* const dirty_hash = \"${dirty_hash}\";
const char* const built_at = \"${built_at}\";
const char* const build = \"linux-kernel-solver-channel\";
}
")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()

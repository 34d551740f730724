# Writes the window program's build facts as C++ definitions (cmake -P script).
# Inputs: OUT, SOURCE_DIR, VERSION, BUILD_KIND, COPYRIGHT, SUPPORT.
set(revision "00000000")
set(commits 0)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=8 HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0)
    set(revision ${out})
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                    OUTPUT_VARIABLE commits OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
set(text "// Generated at build time; do not edit.
#include \"build_values.hpp\"
namespace kelvo::shell::build {
std::string_view version() { return \"${VERSION}\"; }
std::string_view build_kind() { return \"${BUILD_KIND}\"; }
std::string_view build_marker() { return \"kelvo-host-build=${VERSION}+${commits}.g${revision};\"; }
std::string_view copyright() { return \"${COPYRIGHT}\"; }
std::string_view support_contact() { return \"${SUPPORT}\"; }
}
")
# Touches the file only when its text changed, so that nothing recompiles needlessly.
file(CONFIGURE OUTPUT ${OUT} CONTENT "${text}" @ONLY)

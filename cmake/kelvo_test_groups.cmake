# Run by CTest before the tests (never at configure time): lists a test program's cases and writes
# the CTest tests that run them, each told its timeout (KELVO_TEST_TIMEOUT), which its waits keep
# to. Every program start loads Open CASCADE's eighty-odd shared libraries, and their relocations
# cost more than most of the cases they serve; so the plain cases of one suite share one start,
# while each case of a parameterised or typed suite stays a test of its own: those are the seeded
# shards and per-part runs that are meant to go side by side.
# A group's name is its suite's with ".*" after it; its output names each case that failed.
#
# KELVO_TEST_COSTS is a list of regex=seconds: the first that matches a test's name is its COST, so
# that a fresh build (which has no timings from an earlier run) starts the long tests first and
# the short ones fill the cores to the end.
#
# CASE_PROPERTIES is a list of regex=property value: each test whose name matches gets the property
# too, as the shards of a run get the fixture whose setup and cleanup tests run before and after them.
#
# SPLIT is a list of regexes matched against "<suite>.": a suite whose cases cost tens of seconds
# each gives every case a test of its own, so that on two cores no case waits inside its group for
# the others and a timeout bounds one case. TIMEOUTS is a list of regex=seconds: the first that
# matches a test's name sets its TIMEOUT in place of the program's.

function(kelvo_test_cost name out)
  set(cost "")
  foreach(entry IN LISTS KELVO_TEST_COSTS)
    string(FIND "${entry}" "=" at REVERSE)
    string(SUBSTRING "${entry}" 0 ${at} pattern)
    math(EXPR after "${at} + 1")
    string(SUBSTRING "${entry}" ${after} -1 seconds)
    if(name MATCHES "${pattern}")
      set(cost ${seconds})
      break()
    endif()
  endforeach()
  set(${out} "${cost}" PARENT_SCOPE)
endfunction()

# Appends to the variable `out` the CTest test `name` running the cases `filter` names.
# "regex=value" split at its first "=" (a property's value may hold one), or with REVERSE at its
# last (a timeout's regex may).
function(kelvo_split_entry entry direction pattern_out value_out)
  string(FIND "${entry}" "=" at ${direction})
  string(SUBSTRING "${entry}" 0 ${at} pattern)
  math(EXPR after "${at} + 1")
  string(SUBSTRING "${entry}" ${after} -1 value)
  set(${pattern_out} "${pattern}" PARENT_SCOPE)
  set(${value_out} "${value}" PARENT_SCOPE)
endfunction()

function(kelvo_add_case out properties name filter extra)
  kelvo_test_cost("${name}" cost)
  if(NOT cost STREQUAL "")
    string(APPEND extra " COST ${cost}")
  endif()
  set(timeout "${program_timeout}")
  foreach(entry IN LISTS ARG_TIMEOUTS)
    kelvo_split_entry("${entry}" REVERSE pattern seconds)
    if(name MATCHES "${pattern}")
      # After the program's own properties, so that this one stands.
      string(APPEND extra " TIMEOUT ${seconds}")
      set(timeout "${seconds}")
      break()
    endif()
  endforeach()
  # The test's waits for what it expects last as long as its timeout lets them (test::patience).
  if(NOT timeout STREQUAL "")
    string(APPEND extra " ENVIRONMENT_MODIFICATION [==[KELVO_TEST_TIMEOUT=set:${timeout}]==]")
  endif()
  foreach(entry IN LISTS ARG_CASE_PROPERTIES)
    kelvo_split_entry("${entry}" "" pattern property)
    if(name MATCHES "${pattern}")
      string(APPEND extra " ${property}")
    endif()
  endforeach()
  set(executable "${ARG_EXECUTABLE}")
  set(text "${${out}}")
  string(APPEND text
    "add_test([==[${name}]==] [==[${executable}]==] [==[--gtest_filter=${filter}]==] --gtest_also_run_disabled_tests)\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==]${properties}${extra})\n")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(kelvo_write_test_groups)
  cmake_parse_arguments(ARG "" "EXECUTABLE;WORKING_DIR;CTEST_FILE;LIST_TIMEOUT"
                        "PROPERTIES;COSTS;CASE_PROPERTIES;SPLIT;TIMEOUTS" ${ARGN})
  set(KELVO_TEST_COSTS ${ARG_COSTS})
  execute_process(COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests
                  WORKING_DIRECTORY "${ARG_WORKING_DIR}"
                  TIMEOUT ${ARG_LIST_TIMEOUT}
                  OUTPUT_VARIABLE listing
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "listing the cases of ${ARG_EXECUTABLE} failed (${result}):\n${listing}")
  endif()

  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  set(suites "")
  set(singles "")
  foreach(line IN LISTS lines)
    # What follows a "#" is the parameter or type gtest printed beside the name.
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^  ")
      string(REGEX REPLACE "\\.$" "" suite "${line}")
      continue()
    endif()
    string(STRIP "${line}" case)
    set(full "${suite}.${case}")
    set(split OFF)
    foreach(pattern IN LISTS ARG_SPLIT)
      if("${suite}." MATCHES "${pattern}")
        set(split ON)
        break()
      endif()
    endforeach()
    if(split OR suite MATCHES "/" OR case MATCHES "/")
      list(APPEND singles "${full}")
    else()
      string(MAKE_C_IDENTIFIER "${suite}" key)
      if(NOT DEFINED cases_${key})
        list(APPEND suites "${suite}")
      endif()
      list(APPEND cases_${key} "${full}")
    endif()
  endforeach()

  set(properties "")
  set(program_timeout "")
  set(next_is_timeout OFF)
  foreach(property IN LISTS ARG_PROPERTIES)
    string(APPEND properties " [==[${property}]==]")
    if(next_is_timeout)
      set(program_timeout "${property}")
    endif()
    if(property STREQUAL "TIMEOUT")
      set(next_is_timeout ON)
    else()
      set(next_is_timeout OFF)
    endif()
  endforeach()
  set(content "")
  foreach(full IN LISTS singles)
    # One case alone: a skip is the test's outcome. In a group a skipped case stands beside cases
    # that ran, so only a failure decides there.
    kelvo_add_case(content "${properties}" "${full}" "${full}" " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
  endforeach()
  foreach(suite IN LISTS suites)
    string(MAKE_C_IDENTIFIER "${suite}" key)
    list(LENGTH cases_${key} count)
    if(count EQUAL 1)
      kelvo_add_case(content "${properties}" "${cases_${key}}" "${cases_${key}}" " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
    else()
      list(JOIN cases_${key} ":" filter)
      kelvo_add_case(content "${properties}" "${suite}.*" "${filter}" "")
    endif()
  endforeach()
  file(WRITE "${ARG_CTEST_FILE}" "${content}")
endfunction()

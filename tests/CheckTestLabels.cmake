# Checks the labels of the GoogleTest binaries' ctest tests (AddTestGroups.cmake) as ctest
# itself reads them: `ctest -L '^<Suite>$'` must run every test of that suite, once, and
# nothing that is labelled otherwise. A label lost makes -L select nothing with no test failing,
# so this script fails instead when
#   - a test of a binary (from its --gtest_list_tests) is run by no ctest test, or by more than
#     one;
#   - a ctest test runs a test of a suite it is not labelled with, or is labelled with a suite
#     it runs no test of;
#   - a ctest test's filter names nothing the binary has, or is not one this script can read;
#   - a binary has no ctest test at all, or a ctest test of no binary carries a suite's label.
#
# Input variables: CTEST_COMMAND, BUILD_DIR (where ctest lists the tests), TEST_BINARIES (the
# binaries' paths, separated by "|").

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/GtestListing.cmake")

set(faults "")
macro(fault text)
  string(APPEND faults "  ${text}\n")
endmacro()

execute_process(COMMAND "${CTEST_COMMAND}" --show-only=json-v1
                WORKING_DIRECTORY "${BUILD_DIR}"
                OUTPUT_VARIABLE json
                ERROR_VARIABLE json_errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ctest --show-only=json-v1 failed (${result}):\n${json_errors}")
endif()

# Each binary's tests: "<k>|<Suite>.<Test>" holds how many ctest tests run it, "<k>|<Suite>"
# the suite's tests, and binary_tests_<k> every test in listing order.
string(REPLACE "|" ";" binaries "${TEST_BINARIES}")
# ctest names a test's program under the path it runs in, which may reach the build folder
# through a symbolic link: the binaries are found by the paths the file system resolves.
set(real_binaries "")
foreach(binary IN LISTS binaries)
  file(REAL_PATH "${binary}" real_binary BASE_DIRECTORY "${BUILD_DIR}")
  list(APPEND real_binaries "${real_binary}")
endforeach()
set(k 0)
foreach(binary IN LISTS binaries)
  execute_process(COMMAND "${binary}" --gtest_list_tests
                  WORKING_DIRECTORY "${BUILD_DIR}"
                  OUTPUT_VARIABLE listing
                  ERROR_VARIABLE listing_errors
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${binary} failed (${result}):\n${listing}\n${listing_errors}")
  endif()
  # The listing as AddTestGroups.cmake reads it.
  set(binary_tests_${k} "")
  set(suites_${k} "")
  read_gtest_listing("${listing}" listed)
  if(listed_count GREATER 0)
    math(EXPR last_suite "${listed_count} - 1")
    foreach(listed_index RANGE ${last_suite})
      set(suite "${listed_suite_${listed_index}}")
      list(APPEND suites_${k} "${suite}")
      set("${k}|${suite}" "")
      foreach(test IN LISTS listed_tests_${listed_index})
        set(full "${suite}.${test}")
        list(APPEND binary_tests_${k} "${full}")
        list(APPEND "${k}|${suite}" "${full}")
        set("${k}|${full}" 0)
        set("suite_of|${k}|${full}" "${suite}")
      endforeach()
    endforeach()
  endif()
  if("${binary_tests_${k}}" STREQUAL "")
    fault("${binary} lists no test")
  endif()
  set(entries_${k} 0)
  math(EXPR k "${k} + 1")
endforeach()

# Every suite name of every binary: a ctest test of no binary must not carry one as a label.
set(all_suites "")
math(EXPR last_binary "${k} - 1")
foreach(k RANGE ${last_binary})
  list(APPEND all_suites ${suites_${k}})
endforeach()

string(JSON count LENGTH "${json}" tests)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON entry GET "${json}" tests ${i})
  string(JSON name GET "${entry}" name)
  # The labels, as a sorted list.
  set(labels "")
  string(JSON property_count ERROR_VARIABLE no_properties LENGTH "${entry}" properties)
  if(no_properties STREQUAL "NOTFOUND" AND property_count GREATER 0)
    math(EXPR last_property "${property_count} - 1")
    foreach(p RANGE ${last_property})
      string(JSON property_name GET "${entry}" properties ${p} name)
      if(property_name STREQUAL "LABELS")
        string(JSON label_count LENGTH "${entry}" properties ${p} value)
        math(EXPR last_label "${label_count} - 1")
        foreach(l RANGE ${last_label})
          string(JSON label GET "${entry}" properties ${p} value ${l})
          list(APPEND labels "${label}")
        endforeach()
      endif()
    endforeach()
  endif()
  list(SORT labels)

  # Which binary it starts, and its filter.
  string(JSON argument_count ERROR_VARIABLE no_command LENGTH "${entry}" command)
  set(binary_index -1)
  set(filter "")
  set(has_filter FALSE)
  if(no_command STREQUAL "NOTFOUND" AND argument_count GREATER 0)
    string(JSON program GET "${entry}" command 0)
    file(REAL_PATH "${program}" real_program BASE_DIRECTORY "${BUILD_DIR}")
    list(FIND real_binaries "${real_program}" binary_index)
    math(EXPR last_argument "${argument_count} - 1")
    foreach(a RANGE ${last_argument})
      string(JSON argument GET "${entry}" command ${a})
      if(argument MATCHES "^--gtest_filter=(.*)$")
        set(filter "${CMAKE_MATCH_1}")
        set(has_filter TRUE)
      endif()
    endforeach()
  endif()

  if(binary_index EQUAL -1)
    foreach(label IN LISTS labels)
      if(label IN_LIST all_suites)
        fault("\"${name}\" runs no test binary, but carries the label of the suite ${label}")
      endif()
    endforeach()
    continue()
  endif()
  set(k ${binary_index})
  math(EXPR entries_${k} "${entries_${k}} + 1")
  if(NOT has_filter)
    fault("\"${name}\" runs its binary without a --gtest_filter: every suite of it, under none of their labels")
    continue()
  endif()
  if(filter MATCHES "-")
    fault("\"${name}\": the filter \"${filter}\" excludes tests, which this check does not read")
    continue()
  endif()

  # The tests it runs, and their suites.
  set(runs_suites "")
  string(REPLACE ":" ";" patterns "${filter}")
  foreach(pattern IN LISTS patterns)
    set(matched "")
    # A whole suite ("<Suite>.*", as AddTestGroups.cmake writes it) is looked up; its name is
    # taken apart first, since if() expands its arguments before it matches.
    set(whole_suite "")
    if(pattern MATCHES "^([^*?]+)\\.\\*$")
      set(whole_suite "${k}|${CMAKE_MATCH_1}")
    endif()
    if(NOT whole_suite STREQUAL "" AND DEFINED "${whole_suite}")
      set(matched "${${whole_suite}}")
    elseif(NOT pattern MATCHES "[*?]")
      if(DEFINED "${k}|${pattern}" AND DEFINED "suite_of|${k}|${pattern}")
        set(matched "${pattern}")
      endif()
    else()
      # A wildcard anywhere else: GoogleTest's * and ? over every test of the binary.
      string(REGEX REPLACE "([][+.^$(){}|\\\\])" "\\\\\\1" regex "${pattern}")
      string(REPLACE "*" ".*" regex "${regex}")
      string(REPLACE "?" "." regex "${regex}")
      foreach(test IN LISTS binary_tests_${k})
        if(test MATCHES "^${regex}$")
          list(APPEND matched "${test}")
        endif()
      endforeach()
    endif()
    if(matched STREQUAL "")
      fault("\"${name}\": the filter's pattern \"${pattern}\" names no test of its binary")
    endif()
    foreach(test IN LISTS matched)
      set(key "${k}|${test}")
      math(EXPR "${key}" "${${key}} + 1")
      set(key "suite_of|${k}|${test}")
      list(APPEND runs_suites "${${key}}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES runs_suites)
  list(SORT runs_suites)
  foreach(suite IN LISTS runs_suites)
    if(NOT suite IN_LIST labels)
      fault("\"${name}\" runs tests of the suite ${suite} without its label (labels: ${labels})")
    endif()
  endforeach()
  foreach(label IN LISTS labels)
    if(NOT label IN_LIST runs_suites)
      fault("\"${name}\" carries the label ${label} but runs no test of that suite")
    endif()
  endforeach()
endforeach()

set(tests_checked 0)
set(k 0)
foreach(binary IN LISTS binaries)
  if(entries_${k} EQUAL 0)
    fault("${binary} has no ctest test")
  endif()
  foreach(test IN LISTS binary_tests_${k})
    math(EXPR tests_checked "${tests_checked} + 1")
    set(key "${k}|${test}")
    set(runs "${${key}}")
    if(runs EQUAL 0)
      fault("${binary}: ${test} is run by no ctest test")
    elseif(runs GREATER 1)
      fault("${binary}: ${test} is run by ${runs} ctest tests")
    endif()
  endforeach()
  math(EXPR k "${k} + 1")
endforeach()

if(NOT faults STREQUAL "")
  message(FATAL_ERROR "The ctest tests' suite labels do not match the suites they run:\n${faults}")
endif()
list(LENGTH binaries binary_count)
message(STATUS "${count} ctest tests, ${tests_checked} tests of ${binary_count} binaries: each test run once, "
               "each ctest test labelled with exactly the suites it runs")

# Registers a GoogleTest binary's tests with ctest, one ctest test per group of tests that
# share a process (run at build time, after the binary is linked; see tests/CMakeLists.txt).
#
# Starting a sanitized test binary with the GL and sound stacks costs far more than most
# tests do, so neighbouring suites share a process: whole suites, in the order the binary
# lists them, are packed into ctest tests of at most MAX_GROUP tests each, named
# <binary>.<Suite> for a pack of one suite and <binary>.<FirstSuite>..<LastSuite> for more,
# running `<binary> --gtest_filter=<Suite>.*:<Suite>.*...`. A suite with more than MAX_GROUP
# tests is cut into ctest tests of at most that many (<binary>.<Suite>:<n>), so that parallel
# runs stay balanced. A failure shows in ctest's output with GoogleTest's own report, which
# names the failing test; one suite runs alone with `<binary> --gtest_filter=<Suite>.*`.
#
# A suite whose name ends in "FreshProcess" gets one process per test: for tests that need the
# state of a process that has run nothing else (process-wide singletons, the first context of
# the process). A suite of OWN_PACK gets a ctest test of its own, <binary>.<Suite> (or cut as
# a larger suite is), and the suites around it are packed as if it were not listed: for a
# suite that costs as much as a pack of others, which beside them would make one ctest test
# cost several packs.
#
# With MAX_GROUP 1 every test gets its own process and keeps its GoogleTest name
# (<binary>.<Suite>.<Test>). Each ctest test's COST (which ctest starts first when it has no
# timings of an earlier run) is its number of tests times TEST_COST.
#
# Each ctest test is labelled with the suites it runs (ctest's LABELS, one label per suite, the
# suite's exact name), so that `ctest -L '^<Suite>$'` runs every ctest test that runs a test of
# that suite. -L takes a regular expression that may match any part of a label: anchored, it
# takes no suite whose name holds the one asked for (ButtonTest in RadioButtonTest).
#
# Input variables: TEST_TARGET, TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_ENVIRONMENT (a list),
# TEST_TIMEOUT, DISCOVERY_TIMEOUT, MAX_GROUP, TEST_COST, CTEST_FILE, OWN_PACK (suites separated
# by "|", may be empty).

cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" own_pack_suites "${OWN_PACK}")

include("${CMAKE_CURRENT_LIST_DIR}/GtestListing.cmake")

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                TIMEOUT ${DISCOVERY_TIMEOUT}
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE listing_errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${listing_errors}")
endif()

# Brackets keep names and arguments verbatim in the generated script.
function(bracket out value)
  set(equals "=")
  while(value MATCHES "\\]${equals}\\]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${value}]${equals}]" PARENT_SCOPE)
endfunction()

set(script "")

# labels: the suites the ctest test runs, a ;-list.
function(add_group name filter cost labels)
  bracket(qname "${name}")
  bracket(qexe "${TEST_EXECUTABLE}")
  bracket(qfilter "--gtest_filter=${filter}")
  bracket(qdir "${TEST_WORKING_DIR}")
  bracket(qlabels "${labels}")
  string(APPEND script
    "add_test(${qname} ${qexe} ${qfilter})\n"
    "set_tests_properties(${qname} PROPERTIES WORKING_DIRECTORY ${qdir} TIMEOUT ${TEST_TIMEOUT}"
    " COST ${cost} ENVIRONMENT ${environment} LABELS ${qlabels})\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

# ENVIRONMENT takes a ;-list, in brackets one argument.
bracket(environment "${TEST_ENVIRONMENT}")

set(suite "")
set(tests "")
# The pack of whole suites being gathered: their filter, how many tests, the first and last,
# and every suite of it.
set(pack_filter "")
set(pack_suites "")
set(pack_count 0)
set(pack_first "")
set(pack_last "")

macro(flush_pack)
  if(pack_count GREATER 0)
    if(pack_first STREQUAL pack_last)
      set(pack_name "${TEST_TARGET}.${pack_first}")
    else()
      set(pack_name "${TEST_TARGET}.${pack_first}..${pack_last}")
    endif()
    math(EXPR pack_cost "${pack_count} * ${TEST_COST}")
    add_group("${pack_name}" "${pack_filter}" ${pack_cost} "${pack_suites}")
    set(pack_filter "")
    set(pack_suites "")
    set(pack_count 0)
    set(pack_first "")
    set(pack_last "")
  endif()
endmacro()

function(add_split_suite)
  set(part 1)
  set(filter "")
  set(in_part 0)
  math(EXPR cost "${MAX_GROUP} * ${TEST_COST}")
  foreach(test IN LISTS tests)
    if(in_part EQUAL MAX_GROUP)
      add_group("${TEST_TARGET}.${suite}:${part}" "${filter}" ${cost} "${suite}")
      math(EXPR part "${part} + 1")
      set(filter "")
      set(in_part 0)
    endif()
    if(filter STREQUAL "")
      set(filter "${suite}.${test}")
    else()
      string(APPEND filter ":${suite}.${test}")
    endif()
    math(EXPR in_part "${in_part} + 1")
  endforeach()
  math(EXPR cost "${in_part} * ${TEST_COST}")
  add_group("${TEST_TARGET}.${suite}:${part}" "${filter}" ${cost} "${suite}")
  set(script "${script}" PARENT_SCOPE)
endfunction()

macro(flush_suite)
  list(LENGTH tests count)
  if(suite STREQUAL "")
    # nothing gathered
  elseif(suite MATCHES "FreshProcess$" OR MAX_GROUP EQUAL 1)
    foreach(test IN LISTS tests)
      add_group("${TEST_TARGET}.${suite}.${test}" "${suite}.${test}" ${TEST_COST} "${suite}")
    endforeach()
  elseif(count GREATER MAX_GROUP)
    add_split_suite()
  elseif(suite IN_LIST own_pack_suites)
    # The pack being gathered goes on past it.
    math(EXPR suite_cost "${count} * ${TEST_COST}")
    add_group("${TEST_TARGET}.${suite}" "${suite}.*" ${suite_cost} "${suite}")
  else()
    math(EXPR with_suite "${pack_count} + ${count}")
    if(with_suite GREATER MAX_GROUP)
      flush_pack()
    endif()
    if(pack_filter STREQUAL "")
      set(pack_filter "${suite}.*")
      set(pack_first "${suite}")
    else()
      string(APPEND pack_filter ":${suite}.*")
    endif()
    set(pack_last "${suite}")
    list(APPEND pack_suites "${suite}")
    math(EXPR pack_count "${pack_count} + ${count}")
  endif()
endmacro()

read_gtest_listing("${listing}" listed)
if(listed_count GREATER 0)
  math(EXPR last_suite "${listed_count} - 1")
  foreach(listed_index RANGE ${last_suite})
    set(suite "${listed_suite_${listed_index}}")
    set(tests "${listed_tests_${listed_index}}")
    flush_suite()
  endforeach()
endif()
flush_pack()

file(WRITE "${CTEST_FILE}" "${script}")

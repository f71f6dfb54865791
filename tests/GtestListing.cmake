# Reads a GoogleTest binary's --gtest_list_tests output, for AddTestGroups.cmake (which makes the
# ctest tests from it) and CheckTestLabels.cmake (which checks them against it): both must read
# the same suites and tests, or the check would pass what the registration got wrong.
#
# The listing: "Suite." lines (a typed or parameterized suite carries a "  # ..." comment),
# each followed by its tests, indented ("Name/0  # GetParam() = ..." for parameterized ones).
# Anything else at the start of a line (gtest_main's greeting) is no suite, and what is
# indented below it is no test.
#
# read_gtest_listing(<listing> <prefix>) sets, in the caller's scope, <prefix>_count (the
# suites, in listing order), and for each i from 0 <prefix>_suite_<i> (its name) and
# <prefix>_tests_<i> (its tests' names, without the suite, in listing order).
function(read_gtest_listing listing prefix)
  set(count 0)
  set(suite "")
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*$")
      continue()
    endif()
    if(line MATCHES "^[^ \t]")
      set(suite "")
      if(line MATCHES "^([^ \t]+)\\.( +#.*)?$")
        set(suite "${CMAKE_MATCH_1}")
        set(tests_${count} "")
        set(suite_${count} "${suite}")
        set(at ${count})
        math(EXPR count "${count} + 1")
      endif()
    elseif(NOT suite STREQUAL "")
      string(REGEX REPLACE " +#.*" "" test "${line}")
      string(STRIP "${test}" test)
      list(APPEND tests_${at} "${test}")
    endif()
  endforeach()
  set(${prefix}_count ${count} PARENT_SCOPE)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      set(${prefix}_suite_${i} "${suite_${i}}" PARENT_SCOPE)
      set(${prefix}_tests_${i} "${tests_${i}}" PARENT_SCOPE)
    endforeach()
  endif()
endfunction()

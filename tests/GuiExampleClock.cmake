# Runs the GUI example twice, under a monotonic clock that moves 1 ms per read and under one
# that moves 300 ms per read (a fast and a very slow machine, see support/SteppedClock.cpp),
# and checks that both runs write the same picture.
#
# Input variables: DEMO (the example program), EXAMPLES (its folder), CLOCK_LIBRARY (the
# stepped clock), OUTPUT_DIR.

cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${CLOCK_LIBRARY}")
  message(FATAL_ERROR "the stepped clock ${CLOCK_LIBRARY} is not built")
endif()

set(pictures "")
foreach(step_ns 1000000 300000000)
  set(picture "${OUTPUT_DIR}/gui_example_clock_${step_ns}.png")
  file(REMOVE "${picture}")
  # The clock library is not built with the sanitizers, so it comes before their runtime.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LD_PRELOAD=${CLOCK_LIBRARY}" "STEPPED_CLOCK_NS=${step_ns}"
                          "ASAN_OPTIONS=verify_asan_link_order=0" "${DEMO}" "${EXAMPLES}" "${picture}"
                  TIMEOUT 600
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the GUI example failed (${result}) under a clock of ${step_ns} ns per read")
  endif()
  list(APPEND pictures "${picture}")
endforeach()

execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files ${pictures} RESULT_VARIABLE different)
if(NOT different EQUAL 0)
  message(FATAL_ERROR "the GUI example drew different pictures on a fast and on a slow clock: ${pictures}")
endif()

# ctest's check of fuzz_replay TARGET with MORVANE_FUZZ_SEEDS set: it writes the target's seeds
# into that folder, as the target's own fuzzer program does, the same files that
# --write-seeds writes, says how many, and replays nothing; an empty value is refused.
#
# Input variables: REPLAY (the program), TARGET (a target that writes seeds), WORK (a folder
# of the check's own, emptied first).

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND "${REPLAY}" ${TARGET} --write-seeds "${WORK}/by-option"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzz_replay ${TARGET} --write-seeds ended ${result}:\n${out}${err}")
endif()
file(GLOB expected RELATIVE "${WORK}/by-option" "${WORK}/by-option/*")
list(LENGTH expected count)
if(count EQUAL 0)
  message(FATAL_ERROR "${TARGET} writes no seeds: name a target that does")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env "MORVANE_FUZZ_SEEDS=${WORK}/by-variable" "${REPLAY}" ${TARGET}
                        "${WORK}/by-option"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "MORVANE_FUZZ_SEEDS=... fuzz_replay ${TARGET} ended ${result}:\n${out}${err}")
endif()
if(NOT out STREQUAL "${count} seeds written into ${WORK}/by-variable\n")
  message(FATAL_ERROR "MORVANE_FUZZ_SEEDS=... fuzz_replay ${TARGET} printed, for ${count} seeds:\n${out}${err}")
endif()
file(GLOB written RELATIVE "${WORK}/by-variable" "${WORK}/by-variable/*")
if(NOT written STREQUAL expected)
  message(FATAL_ERROR "MORVANE_FUZZ_SEEDS wrote [${written}], --write-seeds [${expected}]")
endif()
foreach(seed IN LISTS expected)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/by-option/${seed}" "${WORK}/by-variable/${seed}"
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "the seed ${seed} written through MORVANE_FUZZ_SEEDS differs from the one --write-seeds writes")
  endif()
endforeach()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env "MORVANE_FUZZ_SEEDS=" "${REPLAY}" ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0 OR NOT err MATCHES "MORVANE_FUZZ_SEEDS is empty")
  message(FATAL_ERROR "an empty MORVANE_FUZZ_SEEDS ended ${result}:\n${out}${err}")
endif()
file(REMOVE_RECURSE "${WORK}")

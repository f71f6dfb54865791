# CheckTestLabels.cmake as it runs when ctest is started in a folder that reaches the test build
# through a symbolic link: ctest then names each test's program under the link's path, not the
# path the build was configured in, and the check must still find every binary's ctest tests.
#
# Input variables: as CheckTestLabels.cmake's, and CHECK_SCRIPT (its path).

cmake_minimum_required(VERSION 3.25)

# A link of its own in a fresh folder, so that runs of several builds at once do not meet.
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(temp_root "$ENV{TMPDIR}")
else()
  set(temp_root "/tmp")
endif()
string(RANDOM LENGTH 16 tag)
set(link_folder "${temp_root}/morvane-labels-${tag}")
file(MAKE_DIRECTORY "${link_folder}")
set(link "${link_folder}/build")
file(CREATE_LINK "${BUILD_DIR}" "${link}" SYMBOLIC)

# A process's logical folder is its PWD when that names the folder it runs in, as a shell
# started in the link leaves it.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PWD=${link}"
                        "${CMAKE_COMMAND}" -D "CTEST_COMMAND=${CTEST_COMMAND}" -D "BUILD_DIR=${BUILD_DIR}"
                        -D "TEST_BINARIES=${TEST_BINARIES}" -P "${CHECK_SCRIPT}"
                WORKING_DIRECTORY "${link}"
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output
                RESULT_VARIABLE result)
file(REMOVE_RECURSE "${link_folder}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The label check run through the link ${link} failed (${result}):\n${output}")
endif()
message(STATUS "Through a link: ${output}")

# Configures the tree as a user or a packager would (a build type and nothing else) and checks
# that its compile commands warn without stopping at a warning: another compiler's new or false
# warnings must not fail their build. Then the same folder with MORVANE_WERROR on, as the test
# build is configured, must stop at them.
#
# Input variables: SOURCE_DIR, WORK_DIR (emptied first), GENERATOR, C_COMPILER, CXX_COMPILER,
# and COMPILER_INFO_DIR: the folder where CMake keeps what it found out about these compilers
# in the build that runs this test (CMakeFiles/<version>).

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")

# The compilers are the test build's own, so what CMake found out about them there (their
# identity, ABI and features) holds here too: taken over, the configure does not compile and
# run its probes of them again, which cost most of its time. Our CMakeLists.txt and what it
# finds is configured as a user's first configure does it.
get_filename_component(info_folder "${COMPILER_INFO_DIR}" NAME)
file(COPY "${COMPILER_INFO_DIR}/CMakeSystem.cmake" "${COMPILER_INFO_DIR}/CMakeCCompiler.cmake"
          "${COMPILER_INFO_DIR}/CMakeCXXCompiler.cmake"
     DESTINATION "${WORK_DIR}/CMakeFiles/${info_folder}")

# Answers the compile commands of the folder configured with the given options.
function(configure_and_read out_var)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G "${GENERATOR}"
                          "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
                          -DCMAKE_PLATFORM_INFO_INITIALIZED:INTERNAL=1 -DCMAKE_BUILD_TYPE=Release ${ARGN}
                  TIMEOUT 600
                  RESULT_VARIABLE result
                  OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring with \"${ARGN}\" failed (${result}):\n${output}")
  endif()
  file(READ "${WORK_DIR}/compile_commands.json" commands)
  set(${out_var} "${commands}" PARENT_SCOPE)
endfunction()

configure_and_read(commands)
# The commands of our own code are there, with its warnings on.
string(FIND "${commands}" "MorvaneApp/Application.cpp" app)
string(FIND "${commands}" " -Wall -Wextra" warnings)
if(app EQUAL -1 OR warnings EQUAL -1)
  message(FATAL_ERROR "the default configuration compiles our code without its warnings:\n${commands}")
endif()
string(FIND "${commands}" "-Werror" werror)
if(NOT werror EQUAL -1)
  message(FATAL_ERROR "the default configuration makes warnings errors: a user's compiler's warning would "
                      "stop the build")
endif()

configure_and_read(commands -DMORVANE_WERROR=ON)
string(FIND "${commands}" " -Wall -Wextra -Werror" werror)
if(werror EQUAL -1)
  message(FATAL_ERROR "MORVANE_WERROR=ON leaves warnings in our code mere warnings")
endif()

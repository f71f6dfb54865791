# Sources are compiled in unity groups: most of a source's compile time goes to the headers it
# includes (the engine's, the standard library's, GoogleTest's in the tests) and the templates
# they instantiate, which a group pays once. A group holds at most 8 sources of one folder (in
# name order), so that a source meets only its neighbours, whose names it already has to keep
# apart from, and a new file moves the group boundaries of its own folder only. A source that
# cannot share its unit (it defines what another one of its folder defines, and renaming is
# not wanted) sets the source property SKIP_UNITY_BUILD_INCLUSION.
set(MORVANE_UNITY_GROUP_SIZE 8)
function(morvane_unity_groups target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A type in an anonymous namespace is right in a source of its own; inside a unity unit
  # the compiler takes the source for a header and warns.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  set(folder "")
  set(in_group 0)
  set(group 0)
  foreach(source IN LISTS ARGN)
    get_filename_component(source_folder "${source}" DIRECTORY)
    if(NOT source_folder STREQUAL folder OR in_group EQUAL MORVANE_UNITY_GROUP_SIZE)
      set(folder "${source_folder}")
      set(in_group 0)
      math(EXPR group "${group} + 1")
    endif()
    set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
                                PROPERTIES UNITY_GROUP "${target}_${group}")
    math(EXPR in_group "${in_group} + 1")
  endforeach()
endfunction()

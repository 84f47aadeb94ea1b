# An absolute path on the command line differs from clone to clone, so the
# compiler cache would miss every file that shares it. Each path macro goes
# only to the .cpp files that name it, each compiled outside the unity batches.

# cvn_path_definitions(SOURCES <files...> PATHS <NAME=value>...)
function(cvn_path_definitions)
  cmake_parse_arguments(ARG "" "" "SOURCES;PATHS" ${ARGN})
  list(FILTER ARG_SOURCES INCLUDE REGEX "\\.cpp$")
  foreach(source IN LISTS ARG_SOURCES)
    file(READ "${source}" text)
    set(definitions "")
    foreach(path IN LISTS ARG_PATHS)
      string(REGEX REPLACE "=.*" "" macro "${path}")
      string(FIND "${text}" "${macro}" at)
      if(at GREATER -1)
        list(APPEND definitions "${path}")
      endif()
    endforeach()
    if(definitions)
      set_property(SOURCE "${source}" APPEND PROPERTY COMPILE_DEFINITIONS ${definitions})
      set_property(SOURCE "${source}" PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

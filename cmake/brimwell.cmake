# brimwell_library(NAME FOLDER DEPS...): a static library of the .cpp files directly in FOLDER.
function(brimwell_library name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(brimwell_${name} STATIC ${sources})
  target_include_directories(brimwell_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(brimwell_${name} PUBLIC ${ARGN} Threads::Threads)
endfunction()

# Adds the sources of a library's platform backends (folders below its own, which brimwell_library
# does not glob): the Linux build takes posix/, simulated/ and icu/, the Windows tier win32/.
function(brimwell_platform_backend name)
  foreach(folder ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    target_sources(brimwell_${name} PRIVATE ${sources})
  endforeach()
endfunction()

# brimwell_text_sources(OUT NAME=FILE...): a generated source defining `const std::string_view NAME` with
# the text of each FILE; configure re-runs when one changes.
function(brimwell_text_sources out)
  set(body "// Generated from the page scripts; do not edit.\n#include <string_view>\nnamespace brimwell {\n")
  foreach(pair ${ARGN})
    string(REPLACE "=" ";" parts ${pair})
    list(GET parts 0 name)
    list(GET parts 1 file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} text)
    string(APPEND body "extern const std::string_view ${name};\nconst std::string_view ${name} = R\"brimwell_js(${text})brimwell_js\";\n")
  endforeach()
  string(APPEND body "}  // namespace brimwell\n")
  file(CONFIGURE OUTPUT ${out} CONTENT "${body}" @ONLY)
endfunction()

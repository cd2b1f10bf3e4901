# The Windows tier: the back end (every library below the window host) with the win32 ports, and
# its tests, cross-built with MinGW-w64 and run under Wine. The window host needs the WebView2 SDK,
# which Debian does not have, so no executable of the program is built here.

# Header-only use of the libraries the Linux build takes from Debian: their headers are the same for
# every target, but /usr/include as a whole would bring the Linux C library's headers along.
set(staged ${CMAKE_BINARY_DIR}/staged-include)
file(MAKE_DIRECTORY ${staged})
foreach(entry nlohmann fmt asio asio.hpp)
  if(NOT EXISTS ${staged}/${entry})
    file(CREATE_LINK /usr/include/${entry} ${staged}/${entry} SYMBOLIC)
  endif()
endforeach()
add_library(brimwell_staged INTERFACE)
target_include_directories(brimwell_staged SYSTEM INTERFACE ${staged})
target_compile_definitions(brimwell_staged INTERFACE FMT_HEADER_ONLY=1 ASIO_STANDALONE=1
  _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
# One self-contained .exe per program: Wine then needs no MinGW runtime DLLs beside it.
add_link_options(-static)
enable_language(RC)

brimwell_library(support   src/support   brimwell_staged)
brimwell_platform_backend(support src/support/win32)
target_link_libraries(brimwell_support PUBLIC bcrypt)
brimwell_library(platform  src/platform  brimwell_support)
get_target_property(platform_sources brimwell_platform SOURCES)
list(FILTER platform_sources EXCLUDE REGEX "linux_platform\\.cpp$")
set_target_properties(brimwell_platform PROPERTIES SOURCES "${platform_sources}")
brimwell_platform_backend(platform src/platform/win32)
target_sources(brimwell_platform PRIVATE ${CMAKE_SOURCE_DIR}/src/platform/posix/system_clock.cpp)
target_link_libraries(brimwell_platform PUBLIC winhttp bcrypt shell32 ole32 advapi32)
brimwell_library(commands  src/commands  brimwell_support brimwell_platform ws2_32 mswsock)
brimwell_library(system    src/system    brimwell_commands brimwell_platform)
include(cmake/update_endpoint.cmake)
brimwell_library(audit     src/audit     brimwell_commands)
brimwell_library(optimizer src/optimizer brimwell_audit)
brimwell_library(restore   src/restore   brimwell_audit)
brimwell_library(presets   src/presets   brimwell_optimizer)
brimwell_library(network   src/network   brimwell_audit)
brimwell_library(table     src/commands/table
  brimwell_system brimwell_optimizer brimwell_restore brimwell_presets brimwell_network)

if(BRIMWELL_TESTS)
  enable_testing()
  # GoogleTest from Debian's source package, built with the cross compiler.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_subdirectory(tests/win32)
endif()

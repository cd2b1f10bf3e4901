# The Windows tier: the back end with the win32 ports, the window host on WebView2 and the program
# (build-win/dist/brimwell.exe with WebView2Loader.dll beside it), and their tests, cross-built with
# MinGW-w64 and run under Wine. Without the WebView2 SDK (scripts/webview2-sdk) the window host and the
# program are left out.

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

# The window host: the shared host code, with the page's files stored as they are (no Brotli decoder
# is built for Windows), and the WebView2 adapter.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(BRIMWELL_ASSET_CODEC plain)
set(BRIMWELL_ASSET_CODEC_LIBRARY)
include(cmake/host.cmake)
include(cmake/webview2.cmake)
if(BRIMWELL_WEBVIEW2_FOUND)
  include(cmake/frontend.cmake)
  set(assets_cpp ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
  add_custom_command(
    OUTPUT ${assets_cpp}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/embed_assets_plain.py ${assets_dir} ${assets_cpp}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/embed_assets_plain.py ${assets_stamp}
    COMMENT "Embedding the page assets"
    VERBATIM)
  add_library(brimwell_assets STATIC ${assets_cpp})
  target_include_directories(brimwell_assets PUBLIC ${CMAKE_SOURCE_DIR}/src)

  brimwell_library(win32host src/host/win32 brimwell_host brimwell_webview2 user32 dwmapi shlwapi shell32 ole32)
  brimwell_library(app       src/app       brimwell_table brimwell_win32host brimwell_assets)
  brimwell_platform_backend(app src/app/win32)

  # The program: a GUI executable with its manifest, version record and icon, copied without its
  # debugging data and with the loader into dist/, the folder to take to a Windows machine.
  add_executable(brimwell WIN32 src/app/main/main.cpp src/app/windows/brimwell.rc)
  target_link_libraries(brimwell PRIVATE brimwell_app)
  set(dist ${CMAKE_BINARY_DIR}/dist)
  add_custom_command(TARGET brimwell POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dist}
    COMMAND ${CMAKE_STRIP} -o ${dist}/brimwell.exe $<TARGET_FILE:brimwell>
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${BRIMWELL_WEBVIEW2_LOADER} ${dist}
    VERBATIM)
endif()

if(BRIMWELL_TESTS)
  enable_testing()
  # GoogleTest from Debian's source package, built with the cross compiler.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_subdirectory(tests/win32)
endif()

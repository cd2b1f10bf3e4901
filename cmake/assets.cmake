# The embedded asset set: every file of the page Brotli-compressed into a generated C++ source.
include(cmake/frontend.cmake)
add_executable(brimwell_embed ${CMAKE_SOURCE_DIR}/scripts/embed_assets.cpp)
target_link_libraries(brimwell_embed PRIVATE PkgConfig::BROTLI)

set(assets_cpp ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${assets_cpp}
  COMMAND brimwell_embed ${assets_dir} ${assets_cpp}
  DEPENDS brimwell_embed ${assets_stamp}
  COMMENT "Embedding the page assets"
  VERBATIM)
add_library(brimwell_assets STATIC ${assets_cpp})
target_include_directories(brimwell_assets PUBLIC ${CMAKE_SOURCE_DIR}/src)

# The shared window-host code (channel, ACL, host operations, assets, page scripts), below either
# window host. BRIMWELL_ASSET_CODEC names the folder of src/host that reads the stored page files.
brimwell_library(host      src/host      brimwell_commands ${BRIMWELL_ASSET_CODEC_LIBRARY})
brimwell_platform_backend(host src/host/${BRIMWELL_ASSET_CODEC})
brimwell_text_sources(${CMAKE_BINARY_DIR}/generated/page_scripts_data.cpp
  kChannelScriptSource=${CMAKE_SOURCE_DIR}/src/host/scripts/channel.js
  kShellLinksScriptSource=${CMAKE_SOURCE_DIR}/src/host/scripts/shell_links.js)
target_sources(brimwell_host PRIVATE ${CMAKE_BINARY_DIR}/generated/page_scripts_data.cpp)

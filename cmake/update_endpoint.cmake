# The release endpoint the update check asks. The address goes into the program only in scrambled
# form: this writes its bytes into a generated header, and the system library scrambles them at
# compile time.
set(BRIMWELL_UPDATE_ENDPOINT "https://updates.brimwell.invalid/releases/latest" CACHE STRING
    "Address the update check sends its GET to (answers with a JSON release record)")
if(BRIMWELL_UPDATE_ENDPOINT STREQUAL "")
  message(FATAL_ERROR "BRIMWELL_UPDATE_ENDPOINT must not be empty")
endif()
string(HEX "${BRIMWELL_UPDATE_ENDPOINT}" endpoint_hex)
string(REGEX REPLACE "(..)" "0x\\1," endpoint_bytes "${endpoint_hex}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/include/update_endpoint_bytes.h CONTENT
"// Generated from the CMake setting BRIMWELL_UPDATE_ENDPOINT; do not edit.
#pragma once
#define BRIMWELL_UPDATE_ENDPOINT_BYTES ${endpoint_bytes}
" @ONLY)
target_include_directories(brimwell_system PRIVATE ${CMAKE_BINARY_DIR}/generated/include)

# The WebView2 SDK that scripts/webview2-sdk restores from NuGet into the build folder. Sets
# BRIMWELL_WEBVIEW2_FOUND, BRIMWELL_WEBVIEW2_LOADER (the x64 loader DLL) and the target brimwell_webview2
# (its headers, and a forwarding header for the one header name MinGW spells in lower case).
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/webview2/webview2-sdk.proj pin REGEX "Microsoft.Web.WebView2")
string(REGEX MATCH "Version=\"\\[([0-9.]+)\\]\"" _ "${pin}")
set(BRIMWELL_WEBVIEW2_VERSION ${CMAKE_MATCH_1})
set(BRIMWELL_WEBVIEW2_SDK
  ${CMAKE_BINARY_DIR}/webview2/packages/microsoft.web.webview2/${BRIMWELL_WEBVIEW2_VERSION}/build/native
  CACHE PATH "The WebView2 SDK's build/native folder")
set(BRIMWELL_WEBVIEW2_LOADER ${BRIMWELL_WEBVIEW2_SDK}/x64/WebView2Loader.dll)
if(EXISTS ${BRIMWELL_WEBVIEW2_SDK}/include/WebView2.h AND EXISTS ${BRIMWELL_WEBVIEW2_LOADER})
  set(BRIMWELL_WEBVIEW2_FOUND ON)
  set(forward ${CMAKE_BINARY_DIR}/generated/webview2-include)
  file(CONFIGURE OUTPUT ${forward}/EventToken.h CONTENT "#include <eventtoken.h>\n")
  add_library(brimwell_webview2 INTERFACE)
  target_include_directories(brimwell_webview2 SYSTEM INTERFACE ${BRIMWELL_WEBVIEW2_SDK}/include ${forward})
else()
  set(BRIMWELL_WEBVIEW2_FOUND OFF)
  message(STATUS "The Windows window host is skipped: no WebView2 SDK in ${BRIMWELL_WEBVIEW2_SDK} "
                 "(scripts/webview2-sdk restores it)")
endif()

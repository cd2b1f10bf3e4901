#pragma once
// WebView2Loader.dll, loaded by its full path from the executable's own folder, never through the
// search path, and its one entry point found by name.
#include <windows.h>

#include <string>

#include "WebView2.h"

namespace brimwell {

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);

struct LoadedWebView2 {
  CreateEnvironmentFunction create_environment = nullptr;
  std::string error;  // why it could not be loaded, when create_environment is null
};

// The loader beside the executable (`loader_path` empty) or at `loader_path`. Only the system folder
// is searched for the loader's own imports.
LoadedWebView2 load_webview2(const std::wstring& loader_path = {});

}  // namespace brimwell

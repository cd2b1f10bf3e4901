/*
 * Loads WebView2Loader.dll by full path and looks up its environment-creation entry point. The
 * result carries either the function pointer or an error text. The default path is the
 * executable's own folder.
 */
#include "host/win32/webview2_loader.h"

#include <vector>

#include "support/win32/wide_text.h"

namespace brimwell {

namespace {

std::wstring beside_executable(const wchar_t* name) {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    // When the buffer is too small, the call fills it and returns its full size. A length equal to
    // the size is therefore treated as truncated, and the buffer doubles (260, then 520, and so
    // on).
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      std::wstring full(path.data(), length);
      const auto cut = full.find_last_of(L"\\/");
      // The cut keeps the trailing separator, so the name can be appended directly. A path with no
      // separator yields the bare name.
      return (cut == std::wstring::npos ? std::wstring() : full.substr(0, cut + 1)) + name;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

LoadedWebView2 load_webview2(const std::wstring& loader_path) {
  LoadedWebView2 loaded;
  // A DLL planted in the current folder or on PATH is never loaded in the loader's place.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  const std::wstring path = loader_path.empty() ? beside_executable(L"WebView2Loader.dll") : loader_path;
  // An empty path, when the executable's own path is unreadable, skips loading and falls through
  // to the error below.
  HMODULE module = path.empty()
                       ? nullptr
                       : ::LoadLibraryExW(path.c_str(), nullptr,
                                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) {
    loaded.error = "cannot load " + narrow(path) + ": " + system_error_text(::GetLastError());
    return loaded;
  }
  loaded.create_environment = reinterpret_cast<CreateEnvironmentFunction>(
      reinterpret_cast<void*>(::GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!loaded.create_environment)
    loaded.error = narrow(path) +
                   " has no CreateCoreWebView2EnvironmentWithOptions: " + system_error_text(::GetLastError());
  return loaded;
}

}  // namespace brimwell

// The WebView2Loader.dll beside the host's test program: its one entry point hands the call to the
// test program's fake (fake_webview2.cpp), so the host loads and calls a loader exactly as it would the
// real one.
#include <windows.h>

#include "WebView2.h"

using Create = HRESULT (*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  const auto create = reinterpret_cast<Create>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(nullptr), "fake_create_environment")));
  return create ? create(browser_folder, user_data_folder, options, done) : E_NOTIMPL;
}

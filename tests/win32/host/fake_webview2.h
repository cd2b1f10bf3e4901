#pragma once
// A WebView2 of the tests' own: the loader beside the test program (loader_shim.cpp) hands the host's
// CreateCoreWebView2EnvironmentWithOptions to fake_create_environment in the test program, which
// builds an environment, controller and view from the real SDK header. Every method the host does not
// use answers E_NOTIMPL (webview2_stubs.h, generated from the header). What the host set is recorded
// here, and the events the host listens to are raised through the functions below.
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WebView2.h"

namespace brimwell::fake {

struct Served {
  int status = 0;
  std::wstring reason;
  std::wstring headers;
  std::string body;
};

struct Download {
  bool cancelled = false;
  bool handled = false;
  std::wstring path;
};

struct State {
  // How creation goes: a failure returned at once, or handed to the completion handlers.
  HRESULT create_result = S_OK;
  HRESULT environment_result = S_OK;
  HRESULT controller_result = S_OK;

  // What the host passed and set.
  std::optional<std::wstring> browser_folder, user_data_folder;
  bool options_given = false;
  HWND parent = nullptr;
  std::map<std::string, BOOL> settings;
  std::optional<COREWEBVIEW2_COLOR> background;
  std::optional<BOOL> visible;
  std::optional<RECT> bounds;
  std::vector<std::wstring> scripts, filters, navigated, posted;
  std::wstring source;  // what the view answers as its document's address

  // The host's handlers, as the view holds them.
  ICoreWebView2* view = nullptr;
  ICoreWebView2WebMessageReceivedEventHandler* on_message = nullptr;
  ICoreWebView2WebResourceRequestedEventHandler* on_resource = nullptr;
  ICoreWebView2NavigationStartingEventHandler* on_navigation = nullptr;
  ICoreWebView2NavigationStartingEventHandler* on_frame_navigation = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* on_new_window = nullptr;
  ICoreWebView2ContentLoadingEventHandler* on_content_loading = nullptr;
  ICoreWebView2DownloadStartingEventHandler* on_download = nullptr;
  ICoreWebView2ContextMenuRequestedEventHandler* on_context_menu = nullptr;
};

// Cleared for each test.
State& state();
void reset();

// Shows the app's document (the address the view answers with and a new document for the host).
void show(const std::wstring& address);
void send_message(const std::wstring& source, const std::optional<std::wstring>& text);
Served request(const std::wstring& uri);
// True when the host cancelled the navigation.
bool navigate(const std::wstring& uri, bool user_initiated, bool frame = false);
// True when the host handled the request (no window of the web view's own opens).
bool new_window(const std::wstring& uri, bool user_initiated);
Download download(const std::wstring& uri, const std::wstring& suggested_path);
// True when the host handled the menu (no menu shows).
bool context_menu(bool editable);

}  // namespace brimwell::fake

#pragma once
// The desktop shell on Windows: one frameless window holding a WebView2, the page served from the
// embedded assets on the app's own origin, and the command channel. The rules (channel, ACL, serving,
// link and download names) are the shared host code's; this is the adapter to user32 and WebView2.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "WebView2.h"
#include "host/app_context.h"
#include "host/channel.h"
#include "host/host_operations.h"
#include "host/host_options.h"
#include "host/win32/com_object.h"
#include "host/win32/webview2_loader.h"

namespace brimwell {

// The page's one origin: its local storage lives under it, so it never changes.
inline constexpr std::string_view kWin32Origin = "http://brimwell.localhost";
inline constexpr std::string_view kWin32OwnAddress = "http://brimwell.localhost/";

// Where the shell reaches outside itself; a test puts its own in place.
struct Win32ShellPorts {
  std::wstring loader_path;                         // empty: WebView2Loader.dll beside the executable
  LinkOpener* links = nullptr;                      // null: ShellExecuteExW
  std::optional<std::filesystem::path> downloads;   // null: the Downloads known folder
  std::optional<std::filesystem::path> local_data;  // null: the local application-data known folder
};

// Why the shell could not start, in words a user can act on.
std::string webview2_missing_text(const std::string& cause);

class Win32Shell final : public WindowControl {
 public:
  Win32Shell(const AppContext& context, HostOptions options, Win32ShellPorts ports = {});
  Win32Shell(const Win32Shell&) = delete;
  Win32Shell& operator=(const Win32Shell&) = delete;
  ~Win32Shell() override;

  // Opens the window and starts creating the web view; an error text when that could not even begin.
  std::string start();
  // Runs the window's messages until the window is gone: 0 once it was closed, 1 when the web view
  // could not be created (failure() then says why).
  int run();
  const std::string& failure() const { return failure_; }

  HWND window() const { return window_; }
  // The user-data folder given to WebView2.
  const std::wstring& user_data_folder() const { return user_data_; }

  // WindowControl
  void minimize() override;
  void close() override;
  void set_size(int width, int height) override;
  void center() override;
  void set_focus() override;
  bool start_dragging() override;
  void toggle_maximize(std::function<void(std::string error)> done) override;

 private:
  struct PendingCall {
    std::uint64_t page;
  };
  struct PostedReply {
    std::uint64_t call;
    std::string token;
    std::string envelope;
  };

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT on_window_message(UINT message, WPARAM w, LPARAM l);
  void fail(std::string cause);

  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  void create_controller();
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  void configure_view();
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_resource(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
  // An https link the user asked for goes to the system's browser; anything else only leaves a line.
  void open_in_browser_or_refuse(const std::string& uri, bool user_gesture, const char* refusal);
  HRESULT on_download(ICoreWebView2DownloadStartingEventArgs* args);
  HRESULT on_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args);

  void post_reply(std::uint64_t call, std::string token, std::string envelope);
  void deliver_reply(const PostedReply& reply);
  bool from_own_page() const;
  UINT dpi() const;
  void fit_view();

  const AppContext& context_;
  bool automation_ = false;
  std::string channel_source_;  // built before router_ takes the key
  Win32ShellPorts ports_;
  std::unique_ptr<LinkOpener> own_links_;
  LinkOpener* links_ = nullptr;
  ChannelRouter router_;
  std::wstring user_data_;
  HWND window_ = nullptr;
  HWND reply_window_ = nullptr;  // set once, before any message: workers post replies to it
  HBRUSH background_ = nullptr;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  std::string failure_;
  int width_ = 0, height_ = 0;  // logical pixels
  // Counts the documents the view has shown; a reply belongs to the document that asked.
  std::uint64_t page_ = 0;
  std::unordered_map<std::uint64_t, PendingCall> calls_;
  std::uint64_t next_call_ = 0;
};

}  // namespace brimwell

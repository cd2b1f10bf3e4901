#include "host/win32/win32_shell.h"

#include <dwmapi.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <memory>
#include <system_error>

#include "host/assets.h"
#include "host/download_name.h"
#include "host/link_check.h"
#include "host/page_scripts.h"
#include "support/win32/wide_text.h"

namespace brimwell {

namespace {

constexpr wchar_t kWindowClass[] = L"BrimwellWindow";
// A reply from a worker: lParam owns a PostedReply.
constexpr UINT kReplyMessage = WM_APP + 1;
constexpr UINT kBaseDpi = 96;

bool is_own_address(std::string_view address) {
  return address.starts_with(kWin32OwnAddress);
}

std::string hresult_text(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  const std::string message = system_message(static_cast<unsigned long>(result));
  return message.empty() ? std::string("error ") + code : message + " (" + code + ")";
}

std::string read_text(const std::function<HRESULT(LPWSTR*)>& get) {
  CoText text;
  if (FAILED(get(text.put()))) return {};
  return narrow(text.get());
}

// Opens an address with its default handler, never through a command line.
class ShellLinkOpener final : public LinkOpener {
 public:
  std::string open(const std::string& address) override {
    const std::wstring target = widen(address);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&info)) return {};
    return "Failed to open link: " + system_error_text(::GetLastError());
  }
};

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(result) && path) folder = std::filesystem::path(path);
  ::CoTaskMemFree(path);
  return folder;
}

// The path of an address of the page's own, without its query or fragment.
std::string_view request_path(std::string_view address) {
  address.remove_prefix(kWin32Origin.size());
  if (const auto cut = address.find_first_of("?#"); cut != std::string_view::npos)
    address = address.substr(0, cut);
  return address;
}

}  // namespace

std::string webview2_missing_text(const std::string& cause) {
  return "Brimwell needs the Microsoft Edge WebView2 Runtime, which is not installed or could not be "
         "started. Install the WebView2 Runtime from Microsoft, then start Brimwell again. (" +
         cause + ")";
}

Win32Shell::Win32Shell(const AppContext& context, HostOptions options, Win32ShellPorts ports)
    : context_(context),
      automation_(options.automation),
      channel_source_(channel_script(options.invoke_key, kWin32Origin)),
      ports_(std::move(ports)),
      own_links_(ports_.links ? nullptr : std::make_unique<ShellLinkOpener>()),
      links_(ports_.links ? ports_.links : own_links_.get()),
      router_(std::move(options.invoke_key), std::move(options.commands), *this, *links_, context.identity,
              [this](std::uint64_t call, std::string token, std::string envelope) {
                post_reply(call, std::move(token), std::move(envelope));
              }) {}

Win32Shell::~Win32Shell() {
  if (controller_) controller_->Close();
  if (window_) ::DestroyWindow(window_);
  if (background_) ::DeleteObject(background_);
}

UINT Win32Shell::dpi() const {
  const UINT value = window_ ? ::GetDpiForWindow(window_) : 0;
  return value ? value : kBaseDpi;
}

// The runtime is asked for first: without it no window flashes up before the message.
std::string Win32Shell::start() {
  const auto local = ports_.local_data ? ports_.local_data : known_folder(FOLDERID_LocalAppData);
  if (!local) return webview2_missing_text("the local application-data folder is unknown");
  user_data_ = (*local / widen(context_.identity.identifier)).wstring();
  const LoadedWebView2 loader = load_webview2(ports_.loader_path);
  if (!loader.create_environment) return webview2_missing_text(loader.error);
  const auto done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                 IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this](HRESULT result, ICoreWebView2Environment* environment) {
        return on_environment(result, environment);
      });
  const HRESULT result = loader.create_environment(nullptr, user_data_.c_str(), nullptr, done.get());
  if (FAILED(result)) return webview2_missing_text(hresult_text(result));
  if (!failure_.empty()) return failure_;

  const WindowConfig& w = context_.window;
  const std::uint32_t rgba = w.background_rgba;
  background_ = ::CreateSolidBrush(RGB((rgba >> 24) & 0xFF, (rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF));
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hIcon = ::LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(1));
  window_class.hbrBackground = background_;  // shows before the page paints
  window_class.lpszClassName = kWindowClass;
  if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return "cannot register the window class: " + system_error_text(::GetLastError());
  // A caption window without a sizing frame: not resizable by its edges, yet minimize, maximize and
  // the taskbar behave as for any window. WM_NCCALCSIZE makes the whole window the page's.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  const std::wstring title = widen(w.title);
  window_ = ::CreateWindowExW(0, kWindowClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, w.width,
                              w.height, nullptr, nullptr, window_class.hInstance, this);
  if (!window_) return "cannot create the window: " + system_error_text(::GetLastError());
  reply_window_ = window_;
  // A 1 px frame kept by the compositor gives the frameless window its shadow.
  const MARGINS margins{1, 1, 1, 1};
  ::DwmExtendFrameIntoClientArea(window_, &margins);
  set_size(w.width, w.height);
  if (w.centered) center();
  ::ShowWindow(window_, SW_SHOW);
  ::UpdateWindow(window_);
  if (environment_) create_controller();
  return {};
}

int Win32Shell::run() {
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return failure_.empty() ? 0 : 1;
}

void Win32Shell::fail(std::string cause) {
  if (failure_.empty()) failure_ = webview2_missing_text(cause);
  if (window_) ::DestroyWindow(window_);  // ends run() with the failure
}

HRESULT Win32Shell::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || !environment) {
    fail("the web view's environment could not be created: " +
         hresult_text(FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  environment->AddRef();
  environment_ = ComPtr<ICoreWebView2Environment>::adopt(environment);
  if (window_) create_controller();  // else once the window is there
  return S_OK;
}

void Win32Shell::create_controller() {
  const auto done = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                 IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [this](HRESULT r, ICoreWebView2Controller* controller) { return on_controller(r, controller); });
  if (const HRESULT r = environment_->CreateCoreWebView2Controller(window_, done.get()); FAILED(r))
    fail("the web view could not be created: " + hresult_text(r));
}

HRESULT Win32Shell::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || !controller) {
    fail("the web view could not be created: " + hresult_text(FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  controller->AddRef();
  controller_ = ComPtr<ICoreWebView2Controller>::adopt(controller);
  if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) {
    fail("the web view gave no view to show the page in");
    return S_OK;
  }
  configure_view();
  return S_OK;
}

void Win32Shell::configure_view() {
  const WindowConfig& w = context_.window;
  if (const auto controller2 = controller_.as<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
    const std::uint32_t rgba = w.background_rgba;
    controller2->put_DefaultBackgroundColor(
        COREWEBVIEW2_COLOR{0xFF, BYTE(rgba >> 24), BYTE(rgba >> 16), BYTE(rgba >> 8)});
  }
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view_->get_Settings(settings.put())) && settings) {
    settings->put_IsScriptEnabled(w.javascript ? TRUE : FALSE);
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsZoomControlEnabled(w.zoom_hotkeys ? TRUE : FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreDevToolsEnabled(automation_ ? TRUE : FALSE);
    // The menu itself is decided per click (on_context_menu): the editing one in text fields only.
    settings->put_AreDefaultContextMenusEnabled(TRUE);
    // Reload, back, forward, find and print would reach past the page; editing keys stay.
    if (const auto s3 = settings.as<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
      s3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    if (const auto s5 = settings.as<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5))
      s5->put_IsPinchZoomEnabled(FALSE);
    if (const auto s6 = settings.as<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6))
      s6->put_IsSwipeNavigationEnabled(FALSE);
  }
  for (const std::string& source : {channel_source_, std::string(shell_links_script())}) {
    const auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                    IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        [this](HRESULT r, LPCWSTR) {
          if (FAILED(r)) fail("the page's scripts could not be added: " + hresult_text(r));
          return S_OK;
        });
    view_->AddScriptToExecuteOnDocumentCreated(widen(source).c_str(), added.get());
  }

  EventRegistrationToken token{};
  const std::wstring filter = widen(std::string(kWin32OwnAddress) + "*");
  view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view_->add_WebResourceRequested(
      make_handler<ICoreWebView2WebResourceRequestedEventHandler,
                   IID_ICoreWebView2WebResourceRequestedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* a) { return on_resource(a); })
          .get(),
      &token);
  view_->add_WebMessageReceived(
      make_handler<ICoreWebView2WebMessageReceivedEventHandler,
                   IID_ICoreWebView2WebMessageReceivedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* a) { return on_web_message(a); })
          .get(),
      &token);
  const auto navigation = make_handler<ICoreWebView2NavigationStartingEventHandler,
                                       IID_ICoreWebView2NavigationStartingEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* a) { return on_navigation(a); });
  view_->add_NavigationStarting(navigation.get(), &token);
  view_->add_FrameNavigationStarting(navigation.get(), &token);
  view_->add_NewWindowRequested(
      make_handler<ICoreWebView2NewWindowRequestedEventHandler,
                   IID_ICoreWebView2NewWindowRequestedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* a) { return on_new_window(a); })
          .get(),
      &token);
  view_->add_ContentLoading(
      make_handler<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
            ++page_;
            return S_OK;
          })
          .get(),
      &token);
  if (const auto view4 = view_.as<ICoreWebView2_4>(IID_ICoreWebView2_4))
    view4->add_DownloadStarting(
        make_handler<ICoreWebView2DownloadStartingEventHandler,
                     IID_ICoreWebView2DownloadStartingEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* a) { return on_download(a); })
            .get(),
        &token);
  if (const auto view11 = view_.as<ICoreWebView2_11>(IID_ICoreWebView2_11))
    view11->add_ContextMenuRequested(
        make_handler<ICoreWebView2ContextMenuRequestedEventHandler,
                     IID_ICoreWebView2ContextMenuRequestedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* a) {
              return on_context_menu(a);
            })
            .get(),
        &token);

  fit_view();
  controller_->put_IsVisible(TRUE);
  view_->Navigate(widen(kWin32OwnAddress).c_str());
}

bool Win32Shell::from_own_page() const {
  if (!view_) return false;
  return is_own_address(read_text([&](LPWSTR* out) { return view_->get_Source(out); }));
}

// Only texts from the app's own page in the top-level document count (frames have events of their
// own, which the host never listens to).
HRESULT Win32Shell::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  const std::string source = read_text([&](LPWSTR* out) { return args->get_Source(out); });
  CoText text;
  if (FAILED(args->TryGetWebMessageAsString(text.put()))) {
    std::fprintf(stderr, "[host] dropped a channel message that is not a text\n");
    return S_OK;
  }
  const std::uint64_t call = ++next_call_;
  calls_.emplace(call, PendingCall{page_});
  if (!router_.on_message(narrow(text.get()), is_own_address(source) && from_own_page(), call))
    calls_.erase(call);
  return S_OK;
}

// Replies come from worker threads; the web view may only be touched on the window's thread.
void Win32Shell::post_reply(std::uint64_t call, std::string token, std::string envelope) {
  auto reply = std::make_unique<PostedReply>(PostedReply{call, std::move(token), std::move(envelope)});
  if (::PostMessageW(reply_window_, kReplyMessage, 0, reinterpret_cast<LPARAM>(reply.get()))) reply.release();
}

// WebView2 has no reply to a message: every answer goes back as a message of its own, the call's
// token before it, and the page joins the two by the token.
void Win32Shell::deliver_reply(const PostedReply& reply) {
  const auto found = calls_.find(reply.call);
  if (found == calls_.end()) return;
  const PendingCall pending = found->second;
  calls_.erase(found);
  if (pending.page != page_ || !from_own_page()) {
    std::fprintf(stderr, "[host] dropped a reply: the page that asked is no longer shown\n");
    return;
  }
  if (reply.token.empty()) {
    std::fprintf(stderr, "[host] dropped a reply: its message carried no call token\n");
    return;
  }
  view_->PostWebMessageAsString(widen(tagged_reply(reply.token, reply.envelope)).c_str());
}

HRESULT Win32Shell::on_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request || !environment_) return S_OK;
  const std::string uri = read_text([&](LPWSTR* out) { return request->get_Uri(out); });
  std::optional<ServedAsset> asset;
  if (is_own_address(uri)) asset = serve_asset(context_.assets, request_path(uri));
  ComPtr<IStream> body;
  std::wstring headers;
  int status = 404;
  const wchar_t* reason = L"Not Found";
  if (asset) {
    body = ComPtr<IStream>::adopt(::SHCreateMemStream(reinterpret_cast<const BYTE*>(asset->body.data()),
                                                      static_cast<UINT>(asset->body.size())));
    headers = widen("Content-Type: " + std::string(asset->content_type) +
                    "\r\nContent-Security-Policy: " + std::string(kContentSecurityPolicy));
    status = 200;
    reason = L"OK";
  }
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment_->CreateWebResourceResponse(body.get(), status, reason, headers.c_str(),
                                                        response.put())))
    args->put_Response(response.get());
  return S_OK;
}

// The main frame never leaves the app's origin; frames load nothing else either. An https link the
// user follows opens in the system's browser through the shell port; any other address opens nowhere.
HRESULT Win32Shell::on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
  const std::string uri = read_text([&](LPWSTR* out) { return args->get_Uri(out); });
  if (is_own_address(uri)) return S_OK;
  args->put_Cancel(TRUE);
  BOOL gesture = FALSE;
  args->get_IsUserInitiated(&gesture);
  open_in_browser_or_refuse(uri, gesture != FALSE, "refused to navigate to");
  return S_OK;
}

// No second window ever opens: the request is always handled here, and an https link the user asked
// for goes to the system's browser.
HRESULT Win32Shell::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  args->put_Handled(TRUE);
  const std::string uri = read_text([&](LPWSTR* out) { return args->get_Uri(out); });
  BOOL gesture = FALSE;
  args->get_IsUserInitiated(&gesture);
  open_in_browser_or_refuse(uri, gesture != FALSE, "refused a new window for");
  return S_OK;
}

void Win32Shell::open_in_browser_or_refuse(const std::string& uri, bool user_gesture, const char* refusal) {
  if (!opens_in_browser(uri, user_gesture)) {
    std::fprintf(stderr, "[host] %s %s\n", refusal, printable_name(uri).c_str());
  } else if (std::string error = links_->open(uri); !error.empty()) {
    std::fprintf(stderr, "[host] %s\n", error.c_str());
  }
}

// Only the page's own data is saved, from the view while it shows the page, in the Downloads folder
// under the name the page suggested made safe, numbered while that name is taken: an existing file is
// never replaced and no name leads out of the folder.
HRESULT Win32Shell::on_download(ICoreWebView2DownloadStartingEventArgs* args) {
  namespace fs = std::filesystem;
  ComPtr<ICoreWebView2DownloadOperation> operation;
  std::string uri;
  if (SUCCEEDED(args->get_DownloadOperation(operation.put())) && operation)
    uri = read_text([&](LPWSTR* out) { return operation->get_Uri(out); });
  const auto folder = ports_.downloads ? ports_.downloads : known_folder(FOLDERID_Downloads);
  if (!is_own_download(uri, kWin32OwnAddress) || !from_own_page() || !folder) {
    std::fprintf(stderr, "[host] refused a download of %s\n", printable_name(uri).c_str());
    args->put_Cancel(TRUE);
    return S_OK;
  }
  CoText suggested_path;
  args->get_ResultFilePath(suggested_path.put());
  const std::string suggested = narrow(fs::path(suggested_path.get()).filename().wstring());
  // A link left where a file would go counts as taken, wherever it points.
  const auto taken = [&](const std::string& name) {
    std::error_code e;
    return fs::symlink_status(*folder / widen(name), e).type() != fs::file_type::not_found;
  };
  const std::string name = free_download_name(safe_download_name(suggested), taken);
  if (name.empty()) {
    std::fprintf(stderr, "[host] refused a download: every numbered name is taken in %s\n",
                 printable_name(narrow(folder->wstring())).c_str());
    args->put_Cancel(TRUE);
    return S_OK;
  }
  const std::wstring destination = (*folder / widen(name)).wstring();
  args->put_ResultFilePath(destination.c_str());
  args->put_Handled(TRUE);  // no download bar over the page
  std::fprintf(stderr, "[host] saving a download as %s\n", printable_name(narrow(destination)).c_str());
  return S_OK;
}

// No browser menu (Back, Forward, Reload would wipe what the page holds in memory): none outside text
// fields; in them the web view's own editing menu.
HRESULT Win32Shell::on_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComPtr<ICoreWebView2ContextMenuTarget> target;
  BOOL editable = FALSE;
  if (SUCCEEDED(args->get_ContextMenuTarget(target.put())) && target) target->get_IsEditable(&editable);
  if (!editable) args->put_Handled(TRUE);
  return S_OK;
}

void Win32Shell::fit_view() {
  if (!controller_ || !window_) return;
  RECT bounds;
  ::GetClientRect(window_, &bounds);
  controller_->put_Bounds(bounds);
}

void Win32Shell::minimize() {
  ::ShowWindow(window_, SW_MINIMIZE);
}

void Win32Shell::close() {
  ::PostMessageW(window_, WM_CLOSE, 0, 0);
}

void Win32Shell::set_size(int width, int height) {
  width_ = width;
  height_ = height;
  const UINT scale = dpi();
  const int w = ::MulDiv(width, static_cast<int>(scale), kBaseDpi);
  const int h = ::MulDiv(height, static_cast<int>(scale), kBaseDpi);
  // A maximized window keeps the work area; the new size is the one it comes back to.
  if (::IsZoomed(window_)) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ::GetWindowPlacement(window_, &placement);
    placement.rcNormalPosition.right = placement.rcNormalPosition.left + w;
    placement.rcNormalPosition.bottom = placement.rcNormalPosition.top + h;
    placement.showCmd = SW_SHOWMAXIMIZED;
    ::SetWindowPlacement(window_, &placement);
    return;
  }
  ::SetWindowPos(window_, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Shell::center() {
  HMONITOR monitor = ::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!::GetMonitorInfoW(monitor, &info)) return;
  RECT frame;
  ::GetWindowRect(window_, &frame);
  const RECT& area = info.rcWork;
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  ::SetWindowPos(window_, nullptr, area.left + (area.right - area.left - w) / 2,
                 area.top + (area.bottom - area.top - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Shell::set_focus() {
  if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
  ::SetForegroundWindow(window_);
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// A move starts only while the left button is held (a still press may be half of a double press),
// the standard way: the capture released and a press on the caption posted, so the reply still goes
// out before the system's move loop runs.
bool Win32Shell::start_dragging() {
  const int button = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  if (!(::GetAsyncKeyState(button) & 0x8000)) return false;
  POINT cursor;
  ::GetCursorPos(&cursor);
  ::ReleaseCapture();
  ::PostMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
  return true;
}

// Maximizes to the monitor's work area (WM_GETMINMAXINFO), so the taskbar stays visible, and restores.
void Win32Shell::toggle_maximize(std::function<void(std::string error)> done) {
  const bool maximize = !::IsZoomed(window_);
  ::ShowWindow(window_, maximize ? SW_MAXIMIZE : SW_RESTORE);
  if ((::IsZoomed(window_) != FALSE) == maximize)
    done({});
  else
    done(maximize ? "The window did not maximize" : "The window did not restore");
}

LRESULT CALLBACK Win32Shell::window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* shell = static_cast<Win32Shell*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    shell->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shell));
  }
  auto* shell = reinterpret_cast<Win32Shell*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!shell) return ::DefWindowProcW(window, message, w, l);
  return shell->on_window_message(message, w, l);
}

LRESULT Win32Shell::on_window_message(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case kReplyMessage: {
      const std::unique_ptr<PostedReply> reply(reinterpret_cast<PostedReply*>(l));
      deliver_reply(*reply);
      return 0;
    }
    case WM_NCCALCSIZE:
      // The whole window is the page's: no caption or border is drawn.
      if (w) return 0;
      break;
    case WM_NCHITTEST:
      // Not resizable by its edges; the page's drag regions move it.
      return HTCLIENT;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(l);
      MONITORINFO info{};
      info.cbSize = sizeof info;
      if (::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &info)) {
        limits->ptMaxPosition = {info.rcWork.left - info.rcMonitor.left,
                                 info.rcWork.top - info.rcMonitor.top};
        limits->ptMaxSize = {info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top};
      }
      return 0;
    }
    case WM_DPICHANGED: {
      // The same logical size on the new monitor, where the system suggests.
      const RECT* suggested = reinterpret_cast<const RECT*>(l);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      fit_view();
      return 0;
    case WM_MOVE:
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      return 0;
    case WM_DESTROY:
      if (controller_) controller_->Close();
      controller_ = {};
      view_ = {};
      ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, w, l);
}

}  // namespace brimwell

/*
 * Implements the test-side WebView2 that fake_webview2.h declares. fake_create_environment builds
 * an Environment, whose controller lazily makes a single View. Every put_ and add_ call writes
 * into the one State that state() returns, and each add_ keeps one reference to the host's
 * handler. The free functions play the browser: each wraps its inputs in a new event-args object,
 * invokes the stored handler with state().view, and reads back what the handler set on the args.
 * reset() must run between tests so held handler references are released and the creation results
 * go back to S_OK.
 */
#include "fake_webview2.h"

#include <atomic>
#include <initializer_list>

#include "webview2_stubs.h"

namespace brimwell::fake {

namespace {

// Copies text into memory from CoTaskMemAlloc, the allocator WebView2 callers free string results
// with. The copy is written without its terminator, so the null is placed by hand at index size().
LPWSTR co_text(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  text.copy(out, text.size());
  out[text.size()] = L'\0';
  return out;
}

// Replaces the handler kept in slot, taking a reference to the new one and dropping the old one's.
template <class T>
void hold(T*& slot, T* handler) {
  // AddRef comes before Release so that registering the handler already held does not drop its
  // count to zero and free it in between.
  if (handler) handler->AddRef();
  if (slot) slot->Release();
  slot = handler;
}

// Reference counting and QueryInterface for a stub: answers IUnknown and the interfaces listed.
template <class Stub>
class Com : public Stub {
 public:
  // The listed IIDs are kept by pointer, so they must stay alive as long as the object; the SDK's
  // IID constants do.
  explicit Com(std::initializer_list<const IID*> iids) : iids_(iids) {}
  virtual ~Com() = default;
  // Any listed IID, or IID_IUnknown, yields the same Stub pointer with one added reference; other
  // IIDs get E_NOINTERFACE and a null *out.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    bool known = IsEqualIID(iid, IID_IUnknown);
    for (const IID* i : iids_) known = known || IsEqualIID(iid, *i);
    if (!known) return E_NOINTERFACE;
    *out = static_cast<Stub*>(this);
    this->AddRef();
    return S_OK;
  }
  // The count is atomic, so handlers on other threads may take and drop references.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // Returns the count after the decrement, read before delete so the freed object is never touched
  // again.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::vector<const IID*> iids_;
  // Starts at one: the creator of `new X()` owns that first reference and passes it on or releases
  // it.
  std::atomic<ULONG> references_{1};
};

// Takes over the creation reference of a new object and releases it when the scope ends, so event
// args outlive the handler's Invoke and can be read after it returns; any reference the handler
// took keeps the object alive longer.
template <class T>
struct Owned {
  T* p;
  explicit Owned(T* object) : p(object) {}
  ~Owned() { p->Release(); }
  T* operator->() const { return p; }
};

// Answers all six settings interface versions from one object; setters not defined here keep the
// stub's answer.
class Settings final : public Com<Stub_ICoreWebView2Settings6> {
 public:
  Settings()
      : Com({&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
             &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6}) {}
// Each setter stores its value in state().settings under the setting's own name, so a test
// compares the whole map and sees exactly which settings the host touched.
#define BRIMWELL_FAKE_SETTING(name)                           \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override { \
    state().settings[#name] = value;                          \
    return S_OK;                                              \
  }
  BRIMWELL_FAKE_SETTING(IsScriptEnabled)
  BRIMWELL_FAKE_SETTING(IsWebMessageEnabled)
  BRIMWELL_FAKE_SETTING(AreDefaultScriptDialogsEnabled)
  BRIMWELL_FAKE_SETTING(IsStatusBarEnabled)
  BRIMWELL_FAKE_SETTING(AreDevToolsEnabled)
  BRIMWELL_FAKE_SETTING(AreDefaultContextMenusEnabled)
  BRIMWELL_FAKE_SETTING(AreHostObjectsAllowed)
  BRIMWELL_FAKE_SETTING(IsZoomControlEnabled)
  BRIMWELL_FAKE_SETTING(IsBuiltInErrorPageEnabled)
  BRIMWELL_FAKE_SETTING(AreBrowserAcceleratorKeysEnabled)
  BRIMWELL_FAKE_SETTING(IsPinchZoomEnabled)
  BRIMWELL_FAKE_SETTING(IsSwipeNavigationEnabled)
#undef BRIMWELL_FAKE_SETTING
};

// The web view: records what the host asks of it in state() and keeps the host's event handlers
// there.
class View final : public Com<Stub_ICoreWebView2_11> {
 public:
  View()
      : Com({&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4,
             &IID_ICoreWebView2_5, &IID_ICoreWebView2_6, &IID_ICoreWebView2_7, &IID_ICoreWebView2_8,
             &IID_ICoreWebView2_9, &IID_ICoreWebView2_10, &IID_ICoreWebView2_11}) {}
  // A new Settings per call is harmless: every instance writes into the same shared map.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    *out = new Settings();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
    *out = co_text(state().source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    state().navigated.push_back(uri);
    return S_OK;
  }
  // Records the script, then reports success to the completion handler at once with a fixed
  // identifier, inside this call.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    state().scripts.push_back(script);
    if (done) done->Invoke(S_OK, L"script");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    state().posted.push_back(text);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    state().filters.push_back(uri);
    return S_OK;
  }
// Each add_ keeps only the latest handler for its event in the named State slot and always hands
// back token value 1.
#define BRIMWELL_FAKE_EVENT(name, Handler, slot)                                                   \
  HRESULT STDMETHODCALLTYPE add_##name(Handler* handler, EventRegistrationToken* token) override { \
    hold(state().slot, handler);                                                                   \
    token->value = 1;                                                                              \
    return S_OK;                                                                                   \
  }
  BRIMWELL_FAKE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, on_message)
  BRIMWELL_FAKE_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, on_resource)
  BRIMWELL_FAKE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, on_navigation)
  BRIMWELL_FAKE_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                      on_frame_navigation)
  BRIMWELL_FAKE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, on_new_window)
  BRIMWELL_FAKE_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, on_content_loading)
  BRIMWELL_FAKE_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, on_download)
  BRIMWELL_FAKE_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler, on_context_menu)
#undef BRIMWELL_FAKE_EVENT
};

// Owns the single View: it is made on first request and released when the controller goes.
class Controller final : public Com<Stub_ICoreWebView2Controller2> {
 public:
  Controller() : Com({&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2}) {}
  // Releases the creation reference taken in get_CoreWebView2.
  ~Controller() override {
    if (view_) view_->Release();
  }
  // The first call creates the view and publishes a plain pointer to it in state().view, with no
  // reference of its own, for the event functions to pass as sender; later calls return the same
  // view.
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    if (!view_) {
      view_ = new View();
      state().view = view_;
    }
    // The caller receives its own reference, separate from the one the controller keeps.
    view_->AddRef();
    *out = view_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    state().visible = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    state().bounds = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
    state().background = value;
    return S_OK;
  }
  // Close, MoveFocus and NotifyParentWindowPositionChanged succeed without recording anything.
  HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }

 private:
  View* view_ = nullptr;
};

// Built by CreateWebResourceResponse; it reads the whole content stream at once into served, which
// ResourceArgs later copies.
class Response final : public Com<Stub_ICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content, int status, LPCWSTR reason, LPCWSTR headers)
      : Com({&IID_ICoreWebView2WebResourceResponse}) {
    served.status = status;
    served.reason = reason ? reason : L"";
    served.headers = headers ? headers : L"";
    // A null stream leaves the body empty.
    if (!content) return;
    char buffer[4096];
    ULONG read = 0;
    // Reads 4096 bytes at a time until a read fails or returns nothing; a 10000-byte stream takes
    // three reads with data and a fourth with none.
    while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0)
      served.body.append(buffer, read);
  }
  Served served;
};

// Hands out controllers and responses; its creation outcome is set through
// state().controller_result.
class Environment final : public Com<Stub_ICoreWebView2Environment> {
 public:
  Environment() : Com({&IID_ICoreWebView2Environment}) {}
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    // The parent is recorded before the result check, so a test of a failed creation still sees
    // which window was passed.
    state().parent = parent;
    // A failure set by the test reaches the host through its completion handler with a null
    // controller, and the handler's own result is returned.
    if (FAILED(state().controller_result)) return done->Invoke(state().controller_result, nullptr);
    // The Owned reference is dropped after Invoke returns, so the controller survives only if the
    // handler kept a reference.
    Owned<Controller> controller(new Controller());
    return done->Invoke(S_OK, controller.p);
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) override {
    *out = new Response(content, status, reason, headers);
    return S_OK;
  }
};

// The arguments of one web message: the sending document's address and, if present, the message
// text.
class MessageArgs final : public Com<Stub_ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::wstring source, std::optional<std::wstring> text)
      : Com({&IID_ICoreWebView2WebMessageReceivedEventArgs}),
        source_(std::move(source)),
        text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
    *out = co_text(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    // With no text, this answers E_INVALIDARG and a null string, as for a message that is not a
    // string.
    if (!text_) {
      *out = nullptr;
      return E_INVALIDARG;
    }
    *out = co_text(*text_);
    return S_OK;
  }

 private:
  std::wstring source_;
  std::optional<std::wstring> text_;
};

class Request final : public Com<Stub_ICoreWebView2WebResourceRequest> {
 public:
  explicit Request(std::wstring uri) : Com({&IID_ICoreWebView2WebResourceRequest}), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = co_text(uri_);
    return S_OK;
  }

 private:
  std::wstring uri_;
};

// One resource request; the response the host puts on it is kept in served for request() to
// return.
class ResourceArgs final : public Com<Stub_ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit ResourceArgs(std::wstring uri)
      : Com({&IID_ICoreWebView2WebResourceRequestedEventArgs}), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    *out = new Request(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // Assumes the response came from Environment::CreateWebResourceResponse, the only creator of
    // Response objects here.
    served = static_cast<Response*>(response)->served;
    return S_OK;
  }
  // Stays empty until the host puts a response.
  std::optional<Served> served;

 private:
  std::wstring uri_;
};

// The address a request names and whether the user asked for it: what every link's arguments answer.
template <class Stub>
class LinkArgs : public Com<Stub> {
 public:
  // Each derived args type passes the single interface it answers.
  LinkArgs(const IID* iid, std::wstring uri, bool user)
      : Com<Stub>({iid}), uri_(std::move(uri)), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = co_text(uri_);
    return S_OK;
  }
  // The bool becomes TRUE or FALSE.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = user_;
    return S_OK;
  }

 private:
  std::wstring uri_;
  bool user_;
};

// Navigation-starting args: a host handler's put_Cancel is recorded in cancelled for navigate() to
// read.
class NavigationArgs final : public LinkArgs<Stub_ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationArgs(std::wstring uri, bool user)
      : LinkArgs(&IID_ICoreWebView2NavigationStartingEventArgs, std::move(uri), user) {}
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancelled = value;
    return S_OK;
  }
  BOOL cancelled = FALSE;
};

// New-window args: put_Handled is recorded in handled for new_window() to read.
class NewWindowArgs final : public LinkArgs<Stub_ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowArgs(std::wstring uri, bool user)
      : LinkArgs(&IID_ICoreWebView2NewWindowRequestedEventArgs, std::move(uri), user) {}
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  BOOL handled = FALSE;
};

// Reports the address being downloaded; DownloadArgs creates one for each request.
class DownloadOperation final : public Com<Stub_ICoreWebView2DownloadOperation> {
 public:
  explicit DownloadOperation(std::wstring uri)
      : Com({&IID_ICoreWebView2DownloadOperation}), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = co_text(uri_);
    return S_OK;
  }

 private:
  std::wstring uri_;
};

// Starts with the suggested path in result; the host's changes to path, cancel and handled land in
// result, which download() returns.
class DownloadArgs final : public Com<Stub_ICoreWebView2DownloadStartingEventArgs> {
 public:
  DownloadArgs(std::wstring uri, std::wstring path)
      : Com({&IID_ICoreWebView2DownloadStartingEventArgs}), uri_(std::move(uri)) {
    result.path = std::move(path);
  }
  // Each call makes a new operation carrying the same address.
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** out) override {
    *out = new DownloadOperation(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override {
    *out = co_text(result.path);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
    result.path = path;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    result.cancelled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    result.handled = value;
    return S_OK;
  }
  Download result;

 private:
  std::wstring uri_;
};

// Tells the host whether the right-clicked element is editable.
class MenuTarget final : public Com<Stub_ICoreWebView2ContextMenuTarget> {
 public:
  explicit MenuTarget(bool editable) : Com({&IID_ICoreWebView2ContextMenuTarget}), editable_(editable) {}
  HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* out) override {
    *out = editable_;
    return S_OK;
  }

 private:
  bool editable_;
};

// A context-menu request; the host's put_Handled is kept in handled.
class MenuArgs final : public Com<Stub_ICoreWebView2ContextMenuRequestedEventArgs> {
 public:
  explicit MenuArgs(bool editable)
      : Com({&IID_ICoreWebView2ContextMenuRequestedEventArgs}), editable_(editable) {}
  HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** out) override {
    *out = new MenuTarget(editable_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  BOOL handled = FALSE;

 private:
  bool editable_;
};

}  // namespace

// One State for the whole process, made on first use and shared by every fake object and test.
State& state() {
  static State s;
  return s;
}

// Releases the references hold() took on the host's handlers, then replaces the whole State with a
// fresh one, which also clears the view pointer and sets every creation result back to S_OK.
void reset() {
  State& s = state();
  // Each slot is listed by hand; a new handler slot must be added here too or its reference is
  // kept forever.
  for (IUnknown* handler : std::initializer_list<IUnknown*>{
           s.on_message, s.on_resource, s.on_navigation, s.on_frame_navigation, s.on_new_window,
           s.on_content_loading, s.on_download, s.on_context_menu})
    if (handler) handler->Release();
  s = State{};
}

// The address is stored before the event, so a handler that asks the view for its source already
// sees the new one.
void show(const std::wstring& address) {
  state().source = address;
  // ContentLoading is raised with no args object; a host handler must not read from them.
  if (state().on_content_loading) state().on_content_loading->Invoke(state().view, nullptr);
}

// Without a message handler this does nothing.
void send_message(const std::wstring& source, const std::optional<std::wstring>& text) {
  Owned<MessageArgs> args(new MessageArgs(source, text));
  if (state().on_message) state().on_message->Invoke(state().view, args.p);
}

// Returns Served{}, status 0, when no handler is registered or the handler put no response.
Served request(const std::wstring& uri) {
  Owned<ResourceArgs> args(new ResourceArgs(uri));
  if (state().on_resource) state().on_resource->Invoke(state().view, args.p);
  // The copy is taken before args goes out of scope and releases the object that holds it.
  return args->served.value_or(Served{});
}

// frame chooses the frame-navigation handler instead of the top-level one; with no handler the
// result is false.
bool navigate(const std::wstring& uri, bool user_initiated, bool frame) {
  Owned<NavigationArgs> args(new NavigationArgs(uri, user_initiated));
  if (auto* handler = frame ? state().on_frame_navigation : state().on_navigation)
    handler->Invoke(state().view, args.p);
  return args->cancelled != FALSE;
}

// False when no handler is registered or it did not set Handled.
bool new_window(const std::wstring& uri, bool user_initiated) {
  Owned<NewWindowArgs> args(new NewWindowArgs(uri, user_initiated));
  if (state().on_new_window) state().on_new_window->Invoke(state().view, args.p);
  return args->handled != FALSE;
}

// Without a handler, the result is the suggested path with neither cancelled nor handled set.
Download download(const std::wstring& uri, const std::wstring& suggested_path) {
  Owned<DownloadArgs> args(new DownloadArgs(uri, suggested_path));
  if (state().on_download) state().on_download->Invoke(state().view, args.p);
  // Copied out before the args object is released.
  return args->result;
}

// False when no handler is registered or it left the menu unhandled.
bool context_menu(bool editable) {
  Owned<MenuArgs> args(new MenuArgs(editable));
  if (state().on_context_menu) state().on_context_menu->Invoke(state().view, args.p);
  return args->handled != FALSE;
}

}  // namespace brimwell::fake

// Reached through the loader beside the test program, in place of the real one's entry point.
extern "C" __declspec(dllexport) HRESULT
    fake_create_environment(PCWSTR browser_folder, PCWSTR user_data_folder,
                            ICoreWebView2EnvironmentOptions* options,
                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  using namespace brimwell::fake;
  // The host's arguments are recorded before any failure, so a test sees them whatever outcome it
  // set.
  State& s = state();
  // Null folders leave the optionals empty, which tests read as "not passed".
  if (browser_folder) s.browser_folder = browser_folder;
  if (user_data_folder) s.user_data_folder = user_data_folder;
  // Only whether options were given is recorded, not their contents.
  s.options_given = options != nullptr;
  // create_result models failure of the call itself: it returns at once and the handler is never
  // invoked.
  if (FAILED(s.create_result)) return s.create_result;
  // environment_result models failure reported later: the handler gets it with a null environment,
  // while the call itself still returns S_OK.
  if (FAILED(s.environment_result)) return done->Invoke(s.environment_result, nullptr), S_OK;
  // The creation reference is dropped when this returns; the host keeps the environment only by
  // taking its own reference in the handler.
  Owned<Environment> environment(new Environment());
  done->Invoke(S_OK, environment.p);
  return S_OK;
}

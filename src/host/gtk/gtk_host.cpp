#include "host/gtk/gtk_host.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <libsoup/soup.h>

#include "host/assets.h"
#include "host/channel.h"
#include "host/download_name.h"
#include "host/link_check.h"
#include "host/page_scripts.h"
#include "host/renderer_choice.h"
#include "support/fatal.h"

namespace brimwell {

namespace {

constexpr const char* kScheme = "app";
constexpr const char* kOrigin = "app://localhost";
// Every address of the page's own: the origin and a path.
constexpr std::string_view kOwnAddress = "app://localhost/";

bool is_own_address(std::string_view address) {
  return address.starts_with(kOwnAddress);
}

// 0xRRGGBBAA as GDK's colour.
GdkRGBA gdk_colour(std::uint32_t rgba) {
  return {((rgba >> 24) & 0xFF) / 255.0, ((rgba >> 16) & 0xFF) / 255.0, ((rgba >> 8) & 0xFF) / 255.0,
          (rgba & 0xFF) / 255.0};
}
constexpr const char* kHandlerName = "brimwell";
// Replies up to this size travel as the message reply's value; longer ones as a script argument.
constexpr std::size_t kReplyTextLimit = 256 * 1024;

class GtkShell final : public WindowControl, public LinkOpener {
 public:
  GtkShell(const AppContext& context, HostOptions options)
      : context_(context),
        automation_(options.automation),
        channel_source_(channel_script(options.invoke_key, kOrigin)),
        router_(std::move(options.invoke_key), std::move(options.commands), *this, *this, context.identity,
                [this](std::uint64_t call, std::string token, std::string envelope) {
                  post_reply(call, std::move(token), std::move(envelope));
                }) {}

  void start();

  // WindowControl
  void minimize() override { gtk_window_iconify(window_); }
  void close() override { gtk_window_close(window_); }
  void set_size(int width, int height) override {
    // A window the user may not resize never shrinks below its last size in GTK, so the size is fixed
    // through equal minimum and maximum hints instead; the user still cannot drag it to another size.
    fix_size(width, height);
    gtk_window_resize(window_, width, height);
  }
  void center() override;
  void set_focus() override { gtk_window_present(window_); }
  bool start_dragging() override;
  void toggle_maximize(std::function<void(std::string error)> done) override;

  // LinkOpener
  std::string open(const std::string& address) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return {};
    std::string text = std::string("Failed to open link: ") + (error ? error->message : "unknown error");
    g_clear_error(&error);
    return text;
  }

 private:
  // A page call waiting for its answer: the reply WebKit gave the message (it settles the page's
  // promise) and the document that asked. Main loop only.
  struct PendingCall {
    WebKitScriptMessageReply* reply;
    JSCContext* context;  // where the answer's text is made
    std::uint64_t page;
  };
  struct PostedReply {
    GtkShell* shell;
    std::uint64_t call;
    std::string token;
    std::string envelope;
  };

  // Replies come from worker threads; the web view may only be touched on the main loop.
  void post_reply(std::uint64_t call, std::string token, std::string envelope) {
    auto* posted = new PostedReply{this, call, std::move(token), std::move(envelope)};
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          std::unique_ptr<PostedReply> p(static_cast<PostedReply*>(data));
          p->shell->deliver_reply(p->call, p->token, p->envelope);
          return G_SOURCE_REMOVE;
        },
        posted);
  }
  void deliver_reply(std::uint64_t call, const std::string& token, const std::string& envelope);
  // Takes the call out of the table and lets go of its reply (answered or not).
  std::optional<PendingCall> take_call(std::uint64_t call) {
    const auto found = calls_.find(call);
    if (found == calls_.end()) return std::nullopt;
    const PendingCall pending = found->second;
    calls_.erase(found);
    return pending;
  }
  static void release(const PendingCall& pending) {
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.context);
  }

  void fix_size(int width, int height) {
    width_ = width;
    height_ = height;
    // A maximized window keeps the screen's size; the fixed size comes back when it is restored.
    if (context_.window.resizable || maximized_) return;
    GdkGeometry hints{};
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints,
                                  static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }

  static bool is_own_download(std::string_view address) {
    return brimwell::is_own_download(address, kOwnAddress);
  }

  bool from_own_page() const {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri && is_own_address(uri);
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data);
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer);
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);

  WebKitWebView* build_view();
  void paint_window_background();
  void set_compositing_policy(WebKitSettings* settings);
  void settle_toggles(bool timed_out);

  const AppContext& context_;
  bool automation_ = false;
  std::string channel_source_;  // built before router_ takes the key
  ChannelRouter router_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  // The button held on the web view, where it was pressed and the time of the latest event with it
  // held: a move starts from the press, so the point pressed stays under the pointer.
  struct Press {
    guint button;
    gint root_x, root_y;
    guint32 time;
  };
  std::optional<Press> held_press_;
  // Maximize toggles waiting for the window manager: what each asked for and whom to answer.
  struct Toggle {
    bool maximize;
    std::function<void(std::string)> done;
  };
  std::vector<Toggle> toggles_;
  guint toggle_timeout_ = 0;
  bool maximized_ = false;
  // The size last asked for: a resize takes effect later, and centring must use the new size.
  int width_ = 0;
  int height_ = 0;
  // Counts the documents the view has shown. A reply belongs to the document that asked and is
  // dropped once another one is shown.
  std::uint64_t page_ = 0;
  // The calls the page is waiting on, by the name the router posts their answers with.
  std::unordered_map<std::uint64_t, PendingCall> calls_;
  std::uint64_t next_call_ = 0;
};

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<ServedAsset> asset;
  if (uri && is_own_address(uri))
    asset = serve_asset(shell->context_.assets, webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", uri ? uri : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = asset->body.size();
  GBytes* bytes = g_bytes_new(asset->body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(kContentSecurityPolicy).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  const std::string type(asset->content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// A message is answered through the reply WebKit hands over with it: the answer settles the promise
// of the page's postMessage, with nothing evaluated in the page. A message left unanswered gets no
// reply of ours (WebKit resolves the promise with undefined, which the page's script ignores).
gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (!jsc_value_is_string(value)) {
    std::fprintf(stderr, "[host] dropped a channel message that is not a text\n");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  const std::uint64_t call = ++shell->next_call_;
  // Kept before the router runs: a host operation answers at once, from inside it.
  shell->calls_.emplace(call,
                        PendingCall{webkit_script_message_reply_ref(reply),
                                    JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), shell->page_});
  if (!shell->router_.on_message(text, shell->from_own_page(), call))
    if (const auto dropped = shell->take_call(call)) release(*dropped);
  g_free(text);
  return TRUE;
}

void GtkShell::deliver_reply(std::uint64_t call, const std::string& token, const std::string& envelope) {
  const std::optional<PendingCall> pending = take_call(call);
  if (!pending) return;
  if (pending->page != page_ || !from_own_page()) {
    std::fprintf(stderr, "[host] dropped a reply: the page that asked is no longer shown\n");
    release(*pending);
    return;
  }
  // The answer is the JSON text, which the page reads with JSON.parse: far faster for a large reply
  // than a value rebuilt member by member. A short text is the reply's own value. A long one is handed
  // to the page's script as a function argument, which carries it in half the time the reply would,
  // and the reply only says so; the page puts the two together by the call's token, in either order.
  // A message without a token has no call to join a long answer to: its text is not handed over.
  JSCValue* answer = nullptr;
  if (envelope.size() <= kReplyTextLimit) {
    answer = jsc_value_new_string(pending->context, envelope.c_str());
  } else if (token.empty()) {
    std::fprintf(stderr, "[host] dropped a long reply: its message carried no call token\n");
    answer = jsc_value_new_boolean(pending->context, TRUE);
  } else {
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "token", g_variant_new_string(token.c_str()));
    g_variant_dict_insert_value(&arguments, "text", g_variant_new_string(envelope.c_str()));
    // Owned here: the web view takes a reference of its own and never sinks a floating one.
    GVariant* owned = g_variant_ref_sink(g_variant_dict_end(&arguments));
    static constexpr const char* kBody = "if (window.__brimwell) window.__brimwell.__deliver(token, text);";
    webkit_web_view_call_async_javascript_function(view_, kBody, -1, owned, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
    g_variant_unref(owned);
    answer = jsc_value_new_boolean(pending->context, TRUE);
  }
  webkit_script_message_reply_return_value(pending->reply, answer);
  g_object_unref(answer);
  release(*pending);
}

// The main frame never leaves the app's origin; frames load nothing else either. An https link the
// user follows opens in the system's browser through the same path as the shell's open operation;
// any other address opens nowhere.
gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* shell = static_cast<GtkShell*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view address = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_address(address)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The page's own data is saved as a file, never shown in place of the page.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_download(address) &&
      shell->from_own_page()) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (opens_in_browser(address, webkit_navigation_action_is_user_gesture(action))) {
    if (std::string error = shell->open(std::string(address)); !error.empty())
      std::fprintf(stderr, "[host] %s\n", error.c_str());
  } else {
    std::fprintf(stderr, "[host] refused to navigate to %s\n", printable_name(address).c_str());
  }
  return TRUE;
}

void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) ++static_cast<GtkShell*>(data)->page_;
}

gboolean GtkShell::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (event->type == GDK_BUTTON_PRESS)
    shell->held_press_ =
        Press{event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time};
  return FALSE;  // the page still sees the press
}

gboolean GtkShell::on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (shell->held_press_ && shell->held_press_->button == event->button) shell->held_press_.reset();
  return FALSE;
}

gboolean GtkShell::on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (shell->held_press_) shell->held_press_->time = event->time;
  return FALSE;
}

// The page asks for a move once the pointer has travelled a few pixels with the button held (a still
// press may be half of a double press); a button already let go starts nothing.
bool GtkShell::start_dragging() {
  if (!held_press_) return false;
  const Press press = *held_press_;
  held_press_.reset();
  gtk_window_begin_move_drag(window_, static_cast<gint>(press.button), press.root_x, press.root_y,
                             press.time);
  return true;
}

// The fixed size is kept through equal minimum and maximum size hints, and a window manager will not
// maximize a window whose hints forbid any other size: the hints go while maximized and come back on
// restore. The answer waits for the window manager's state change, or fails after a second.
void GtkShell::toggle_maximize(std::function<void(std::string error)> done) {
  constexpr guint kWindowManagerTimeoutMs = 1000;
  const bool maximize = !maximized_;
  toggles_.push_back({maximize, std::move(done)});
  if (maximize) {
    // GTK applies new hints at its next resize pass, after the request below would have reached the
    // window manager; the X window gets them at once, so they are gone before it decides.
    gtk_window_set_geometry_hints(window_, nullptr, nullptr, static_cast<GdkWindowHints>(0));
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_))) {
      GdkGeometry none{};
      gdk_window_set_geometry_hints(gdk_window, &none, static_cast<GdkWindowHints>(0));
    }
    gtk_window_maximize(window_);
  } else {
    gtk_window_unmaximize(window_);
  }
  if (toggle_timeout_ == 0)
    toggle_timeout_ = g_timeout_add(
        kWindowManagerTimeoutMs,
        [](gpointer data) -> gboolean {
          auto* shell = static_cast<GtkShell*>(data);
          shell->toggle_timeout_ = 0;
          shell->settle_toggles(true);
          return G_SOURCE_REMOVE;
        },
        this);
}

// Answers the toggles the window's state now satisfies; on the time-out, all that are left.
void GtkShell::settle_toggles(bool timed_out) {
  std::vector<Toggle> waiting;
  std::vector<Toggle> settled;
  for (Toggle& toggle : toggles_)
    (toggle.maximize == maximized_ || timed_out ? settled : waiting).push_back(std::move(toggle));
  toggles_ = std::move(waiting);
  if (toggles_.empty() && toggle_timeout_ != 0) {
    g_source_remove(toggle_timeout_);
    toggle_timeout_ = 0;
  }
  // A refused maximize leaves a normal window, which keeps its fixed size.
  if (!maximized_) fix_size(width_, height_);
  for (Toggle& toggle : settled) {
    if (toggle.maximize == maximized_)
      toggle.done({});
    else
      toggle.done(toggle.maximize ? "The window manager did not maximize the window"
                                  : "The window manager did not restore the window");
  }
}

gboolean GtkShell::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
    shell->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    shell->settle_toggles(false);
  }
  return FALSE;
}

// No browser menu (Back, Forward, Reload would wipe what the page holds in memory): nothing outside text
// fields, and in them only the editing entries.
gboolean GtkShell::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                   WebKitHitTestResult* hit, gpointer) {
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  constexpr std::array kEditing{
      WEBKIT_CONTEXT_MENU_ACTION_CUT,    WEBKIT_CONTEXT_MENU_ACTION_COPY,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE,  WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
      WEBKIT_CONTEXT_MENU_ACTION_DELETE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL};
  std::vector<WebKitContextMenuItem*> items;
  for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next)
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(i->data));
  bool last_kept_is_separator = true;  // no separator at the top
  std::vector<WebKitContextMenuItem*> drop;
  for (WebKitContextMenuItem* item : items) {
    const bool separator = webkit_context_menu_item_is_separator(item);
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    const bool editing = std::find(kEditing.begin(), kEditing.end(), action) != kEditing.end();
    if (editing || (separator && !last_kept_is_separator))
      last_kept_is_separator = separator;
    else
      drop.push_back(item);
  }
  for (WebKitContextMenuItem* item : drop) webkit_context_menu_remove(menu, item);
  GList* last = g_list_last(webkit_context_menu_get_items(menu));
  if (last && webkit_context_menu_item_is_separator(WEBKIT_CONTEXT_MENU_ITEM(last->data)))
    webkit_context_menu_remove(menu, WEBKIT_CONTEXT_MENU_ITEM(last->data));
  return webkit_context_menu_get_n_items(menu) == 0;
}

// Only the page's own data is saved, and only from the view while it shows the page: anything else
// that would end as a download (an address the view cannot show, say) is cancelled.
void GtkShell::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  const std::string_view address = uri ? uri : "";
  if (webkit_download_get_web_view(download) != shell->view_ || !is_own_download(address) ||
      !shell->from_own_page()) {
    std::fprintf(stderr, "[host] refused a download of %s\n", printable_name(address).c_str());
    webkit_download_cancel(download);
    return;
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), shell);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer) {
                     std::fprintf(stderr, "[host] a download failed: %s\n",
                                  error ? error->message : "unknown error");
                   }),
                   nullptr);
}

// The user's download folder (the home folder when there is none), under the name the page suggested
// made safe, numbered while that name is taken: an existing file is never replaced, and no name
// leads out of the folder.
gboolean GtkShell::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  namespace fs = std::filesystem;
  std::error_code error;
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  fs::path folder =
      downloads && fs::is_directory(downloads, error) ? fs::path(downloads) : fs::path(g_get_home_dir());
  // A link left where a file would go counts as taken, wherever it points.
  const auto taken = [&](const std::string& name) {
    std::error_code e;
    return fs::symlink_status(folder / name, e).type() != fs::file_type::not_found;
  };
  const std::string name = free_download_name(safe_download_name(suggested ? suggested : ""), taken);
  if (name.empty()) {
    std::fprintf(stderr, "[host] refused a download: every numbered name is taken in %s\n",
                 printable_name(folder.string()).c_str());
    webkit_download_cancel(download);
    return TRUE;
  }
  const std::string destination = (folder / name).string();
  webkit_download_set_destination(download, destination.c_str());
  std::fprintf(stderr, "[host] saving a download as %s\n", printable_name(destination).c_str());
  return TRUE;
}

void GtkShell::center() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                   : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(window_, area.x + (area.width - width_) / 2, area.y + (area.height - height_) / 2);
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->context_.identity.name.c_str());
  webkit_application_info_set_version(info, 3, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                     return static_cast<GtkShell*>(d)->view_;
                   }),
                   shell);
}

WebKitWebView* GtkShell::build_view() {
  const WindowConfig& w = context_.window;
  // The page's local storage lives in a folder named after the identifier, so it survives restarts.
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/" + context_.identity.identifier;
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + context_.identity.identifier;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  webkit_web_context_register_uri_scheme(web_context_, kScheme, on_scheme_request, this, nullptr);
  g_signal_connect(web_context_, "download-started", G_CALLBACK(on_download_started), this);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  content_ = webkit_user_content_manager_new();
  g_signal_connect(content_, "script-message-with-reply-received::brimwell", G_CALLBACK(on_script_message),
                   this);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName,
                                                                              nullptr))
    fatal("cannot register the command channel's message handler");
  for (const std::string& source : {channel_source_, std::string(shell_links_script())}) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-javascript", w.javascript ? TRUE : FALSE, "enable-developer-extras", FALSE,
      "enable-write-console-messages-to-stdout", TRUE, nullptr);
  set_compositing_policy(settings);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content_,
                   "settings", settings, "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  const GdkRGBA background = gdk_colour(w.background_rgba);
  webkit_web_view_set_background_color(view, &background);
  return view;
}

// The name of the GL renderer a context on this display gets, or nothing when no GL context can be
// made. Needs the realized window. The context is made on a throwaway window of the same visual: GDK
// paints a window through GL for the rest of its life once a GL context was made on it, and with a
// software GL that costs every frame of the page a full-window upload on the main loop.
std::optional<std::string> gl_renderer_of(GtkWidget* widget) {
  GdkWindow* shown = gtk_widget_get_window(widget);
  if (!shown) return std::nullopt;
  GdkWindowAttr attributes{};
  attributes.width = 1;
  attributes.height = 1;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.window_type = GDK_WINDOW_TOPLEVEL;
  attributes.visual = gdk_window_get_visual(shown);
  GdkWindow* probe = gdk_window_new(nullptr, &attributes, GDK_WA_VISUAL);
  if (!probe) return std::nullopt;
  GError* error = nullptr;
  GdkGLContext* gl = gdk_window_create_gl_context(probe, &error);
  std::optional<std::string> renderer;
  if (gl && gdk_gl_context_realize(gl, &error)) {
    gdk_gl_context_make_current(gl);
    if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = text;
    gdk_gl_context_clear_current();
  }
  g_clear_error(&error);
  if (gl) g_object_unref(gl);
  gdk_window_destroy(probe);
  return renderer;
}

void GtkShell::set_compositing_policy(WebKitSettings* settings) {
  const char* value = g_getenv(kCompositingVariable);
  CompositingSetting setting = read_compositing_setting(value);
  if (setting == CompositingSetting::Unknown)
    std::fprintf(stderr, "[host] %s=%s is neither on, off nor auto; choosing by the GL renderer\n",
                 kCompositingVariable, value);
  const bool forced = setting == CompositingSetting::On || setting == CompositingSetting::Off;
  const bool gpu_node = !forced && has_gpu_device_node("/dev");
  std::optional<std::string> renderer;
  if (gpu_node) renderer = gl_renderer_of(GTK_WIDGET(window_));
  const bool accelerated = use_accelerated_compositing(
      setting, renderer ? std::optional<std::string_view>(*renderer) : std::nullopt);
  std::fprintf(stderr, "[host] accelerated compositing %s (%s)\n", accelerated ? "on" : "off",
               forced      ? kCompositingVariable
               : !gpu_node ? "no GPU device"
               : renderer  ? renderer->c_str()
                           : "no GL");
  webkit_settings_set_hardware_acceleration_policy(settings, accelerated
                                                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// The toplevel itself is the window's colour, not the theme's light one: it shows before the page has
// painted and wherever a resize uncovers the window before the page catches up (X fills new area
// with the window's background pixel, which GTK takes from this style).
void GtkShell::paint_window_background() {
  const std::uint32_t rgba = context_.window.background_rgba;
  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: #%06x; background-image: none; }",
                static_cast<unsigned>(rgba >> 8));
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                 GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  gtk_widget_realize(GTK_WIDGET(window_));
  // The X background pixel has no alpha.
  const GdkRGBA colour = gdk_colour(rgba | 0xFF);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(gtk_widget_get_window(GTK_WIDGET(window_)), &colour);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void GtkShell::start() {
  const WindowConfig& w = context_.window;
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, w.title.c_str());
  gtk_window_set_decorated(window_, w.decorations ? TRUE : FALSE);
  gtk_window_set_default_size(window_, w.width, w.height);
  fix_size(w.width, w.height);
  gtk_window_set_skip_taskbar_hint(window_, w.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_keep_above(window_, w.always_on_top ? TRUE : FALSE);
  gtk_window_set_accept_focus(window_, w.focusable ? TRUE : FALSE);
  if (w.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  GdkPixbuf* icon =
      gdk_pixbuf_new_from_data(context_.icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, context_.icon.width,
                               context_.icon.height, context_.icon.width * 4, nullptr, nullptr);
  gtk_window_set_icon(window_, icon);
  g_object_unref(icon);
  // When the window has closed the process ends at once: no static destructors, workers not joined.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     std::fflush(nullptr);
                     std::_Exit(0);
                   }),
                   nullptr);

  paint_window_background();  // realizes the window, which the renderer choice needs
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);

  view_ = build_view();
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(view_, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  // Files dropped on the window belong to the host, which takes none: the page never navigates to them.
  if (w.drag_drop) gtk_drag_dest_unset(GTK_WIDGET(view_));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, std::string(kOwnAddress).c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
}

}  // namespace

void run_gtk_host(const AppContext& context, HostOptions options) {
  if (!gtk_init_check(nullptr, nullptr)) fatal("running the application failed: cannot open the display");
  auto* shell = new GtkShell(context, std::move(options));  // lives until the process ends
  shell->start();
  gtk_main();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace brimwell

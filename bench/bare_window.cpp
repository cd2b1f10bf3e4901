// The baseline of the window benchmarks: the least a GTK + WebKitGTK program does to show a page. One
// window, the default web context, a one-line page; closing the window ends the process.
//
// With --echo the page also gets a bare message-handler echo: `window.__echo.invoke(cmd, args)` posts one
// text to the native side, which evaluates it straight back into the page the way the application's
// channel delivers a reply. Everything the application adds on top of that (the key check, the command
// table, the worker pool, the reply record) is what the round-trip benchmark measures.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPage = "<!doctype html><title>bare</title><p>bare window</p>";

// Same shape as the application's channel: a promise per call, settled by id from a script the
// native side evaluates.
constexpr const char* kEchoScript = R"js((function () {
  var pending = new Map();
  var nextId = 1;
  window.__echo = {
    invoke: function (cmd, args) {
      return new Promise(function (resolve) {
        var id = nextId++;
        pending.set(id, resolve);
        window.webkit.messageHandlers.echo.postMessage(JSON.stringify({ id: id, cmd: cmd, args: args }));
      });
    },
    __settle: function (message) {
      var resolve = pending.get(message.id);
      if (!resolve) return;
      pending.delete(message.id);
      resolve(message);
    },
  };
})();)js";

void on_echo(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  // The message is a JSON text, so it is already a valid script expression.
  std::string script = std::string("window.__echo.__settle(") + text + ");";
  g_free(text);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  bool echo = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--echo") == 0) {
      echo = true;
    } else {
      std::fprintf(stderr, "usage: %s [--echo]\n", argv[0]);
      return 2;
    }
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "bare_window: cannot open the display\n");
    return 1;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 340);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { std::_Exit(0); }), nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  if (echo) {
    g_signal_connect(content, "script-message-received::echo", G_CALLBACK(on_echo), view);
    webkit_user_content_manager_register_script_message_handler(content, "echo");
    WebKitUserScript* script =
        webkit_user_script_new(kEchoScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  g_object_unref(content);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

// The baseline of the window benchmarks: the least a GTK + WebKitGTK program does to show a page. One
// window, the default web context, a one-line page; closing the window ends the process.
//
// With --echo=<way> the page also gets a bare message-handler echo: `window.__echo.invoke(cmd, args)` posts
// one text to the native side, which sends it straight back, one of two ways WebKitGTK offers:
//   script  the text is evaluated back into the page as a script that settles the call by id;
//   reply   the handler is registered with a reply, and the text is the reply's value: the page's
//           postMessage promise resolves with it and the page reads it with JSON.parse.
// Everything the application adds on top of the faster of the two (the key check, the command table,
// the worker pool, the reply record) is what the round-trip benchmark measures.
//
// With --colour=<rrggbb> the one-line page is drawn on that background, so the first frame showing the
// page can be told from the web view's own white before it (the start-up benchmark looks for it).
//
// With --software the web view composites in software (WebKit's hardware acceleration policy "never"),
// as the application does where the only GL is a software one.
//
// With --size=<width>x<height> the window opens at that size instead of 420 x 340 (the application's
// size at start): a page drawing every frame presents the whole window each frame, so a baseline for the
// application at rest takes the size the application has then.
//
// With --hop the reply echo answers the way every command must: the text goes to a worker of a thread
// pool and comes back through the main loop before the reply is sent, so the two thread hops are
// timed without anything else the application does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr const char* kPage = "<!doctype html><title>bare</title><p>bare window</p>";

// A promise per call, settled by id from a script the native side evaluates.
constexpr const char* kScriptEchoScript = R"js((function () {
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

// With --frames the page also draws on every animation frame, as the program's live chart does: a dot
// whose glow pulses on a small canvas. Not a baseline: it shows what drawing every frame costs a round
// trip in a page that does nothing else.
constexpr const char* kFramesScript = R"js((function () {
  addEventListener("DOMContentLoaded", function () {
    var canvas = document.createElement("canvas");
    canvas.width = 64;
    canvas.height = 64;
    document.body.appendChild(canvas);
    var ctx = canvas.getContext("2d");
    function draw(now) {
      var wave = Math.sin(now / 400);
      ctx.clearRect(0, 0, 64, 64);
      ctx.fillStyle = "rgba(107, 114, 128, " + (0.2 + 0.1 * wave) + ")";
      ctx.beginPath();
      ctx.arc(32, 32, 5 * (1 + 0.3 * wave), 0, Math.PI * 2);
      ctx.fill();
      ctx.fillStyle = "#fff";
      ctx.shadowColor = "#6b7280";
      ctx.shadowBlur = 8 + 4 * wave;
      ctx.beginPath();
      ctx.arc(32, 32, 3, 0, Math.PI * 2);
      ctx.fill();
      ctx.shadowBlur = 0;
      requestAnimationFrame(draw);
    }
    requestAnimationFrame(draw);
  });
})();)js";

// A promise per call, the postMessage promise itself: no id, nothing evaluated.
constexpr const char* kReplyEchoScript = R"js((function () {
  window.__echo = {
    invoke: function (cmd, args) {
      return window.webkit.messageHandlers.echo
        .postMessage(JSON.stringify({ cmd: cmd, args: args }))
        .then(function (text) { return JSON.parse(text); });
    },
  };
})();)js";

void on_script_echo(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  // The message is a JSON text, so it is already a valid script expression.
  std::string script = std::string("window.__echo.__settle(") + text + ");";
  g_free(text);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// Settles the page's postMessage promise with `text`, made in the message's script context.
void return_text(WebKitScriptMessageReply* reply, JSCContext* context, const char* text) {
  JSCValue* answer = jsc_value_new_string(context, text);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
}

gboolean on_reply_echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                       gpointer) {
  char* text = jsc_value_to_string(value);
  return_text(reply, jsc_value_get_context(value), text);
  g_free(text);
  return TRUE;
}

// A reply on its way through the pool: the answer is made back on the main loop, where the web view
// and its script contexts may be touched.
struct HopCall {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string text;
};

asio::thread_pool& hop_pool() {
  static asio::thread_pool pool(std::max(1u, std::thread::hardware_concurrency()));
  return pool;
}

gboolean on_hop_echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  char* text = jsc_value_to_string(value);
  auto* call = new HopCall{webkit_script_message_reply_ref(reply),
                           JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), text};
  g_free(text);
  asio::post(hop_pool(), [call] {
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          std::unique_ptr<HopCall> c(static_cast<HopCall*>(data));
          return_text(c->reply, c->context, c->text.c_str());
          webkit_script_message_reply_unref(c->reply);
          g_object_unref(c->context);
          return G_SOURCE_REMOVE;
        },
        call);
  });
  return TRUE;
}

enum class Echo { None, Script, Reply };

}  // namespace

int main(int argc, char** argv) {
  Echo echo = Echo::None;
  bool frames = false;
  bool hop = false;
  bool software = false;
  int width = 420, height = 340;
  std::string page = kPage;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--echo=script") == 0) {
      echo = Echo::Script;
    } else if (std::strcmp(argv[i], "--echo=reply") == 0) {
      echo = Echo::Reply;
    } else if (std::strcmp(argv[i], "--frames") == 0) {
      frames = true;
    } else if (std::strncmp(argv[i], "--colour=", 9) == 0) {
      const std::string colour = argv[i] + 9;
      if (colour.size() != 6 || colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        std::fprintf(stderr, "bare_window: --colour takes six hex digits\n");
        return 2;
      }
      page = "<!doctype html><title>bare</title><style>html{background:#" + colour +
             "}</style><p>bare window</p>";
    } else if (std::strcmp(argv[i], "--software") == 0) {
      software = true;
    } else if (std::strncmp(argv[i], "--size=", 7) == 0) {
      char tail = 0;
      if (std::sscanf(argv[i] + 7, "%dx%d%c", &width, &height, &tail) != 2 || width < 1 || height < 1 ||
          width > 8192 || height > 8192) {
        std::fprintf(stderr, "bare_window: --size takes <width>x<height> in pixels\n");
        return 2;
      }
    } else if (std::strcmp(argv[i], "--hop") == 0) {
      hop = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--echo=script|--echo=reply [--hop]] [--frames] [--colour=rrggbb] [--software] "
                   "[--size=WxH]\n",
                   argv[0]);
      return 2;
    }
  }
  if (hop && echo != Echo::Reply) {
    std::fprintf(stderr, "bare_window: --hop goes with --echo=reply\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "bare_window: cannot open the display\n");
    return 1;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { std::_Exit(0); }), nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  if (echo != Echo::None) {
    if (echo == Echo::Script) {
      g_signal_connect(content, "script-message-received::echo", G_CALLBACK(on_script_echo), view);
      webkit_user_content_manager_register_script_message_handler(content, "echo");
    } else {
      g_signal_connect(content, "script-message-with-reply-received::echo",
                       hop ? G_CALLBACK(on_hop_echo) : G_CALLBACK(on_reply_echo), nullptr);
      webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
    }
    WebKitUserScript* script = webkit_user_script_new(
        echo == Echo::Script ? kScriptEchoScript : kReplyEchoScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  if (frames) {
    WebKitUserScript* script =
        webkit_user_script_new(kFramesScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  g_object_unref(content);
  if (software)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, page.c_str(), "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

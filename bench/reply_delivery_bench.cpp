// Delivery of one large reply (about 10 MB: an audit log of 60,000 entries) into a real web view, the
// way the host delivers a long reply: the JSON text handed to the page as a script function's argument
// and read there with JSON.parse. The baseline, measured in the same run, is JSON.parse of the same text
// inside the page; the text as the message reply's value (the way of short replies) and the reply
// written into a script as a literal are shown beside.
// Needs a display (bench/run starts one).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "audit/audit_log.h"
#include "host/channel.h"

namespace {

using namespace brimwell;

constexpr int kRounds = 5;

constexpr const char* kPage = R"(<!doctype html><script>
  window.__settled = 0;
  window.__settle = function (text) { var reply = JSON.parse(text); window.__settled += reply.value.length; };
  window.__settleValue = function (reply) { window.__settled += reply.value.length; };
</script>)";

struct Wait {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  double result = 0;
  ~Wait() { g_main_loop_unref(loop); }
};

void finished(GObject* view, GAsyncResult* result, gpointer data) {
  auto* wait = static_cast<Wait*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (error != nullptr) {
    std::fprintf(stderr, "script failed: %s\n", error->message);
    g_error_free(error);
  } else {
    if (jsc_value_is_number(value)) wait->result = jsc_value_to_double(value);
    g_object_unref(value);
  }
  g_main_loop_quit(wait->loop);
}

// Runs `body` as an async function of the page, with `text` as its argument when given.
double call(WebKitWebView* view, const char* body, const std::string* text = nullptr) {
  Wait wait;
  GVariant* arguments = nullptr;
  if (text) {
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert_value(&dict, "text", g_variant_new_string(text->c_str()));
    arguments = g_variant_ref_sink(g_variant_dict_end(&dict));  // the web view does not sink it
  }
  webkit_web_view_call_async_javascript_function(view, body, -1, arguments, nullptr, nullptr, nullptr,
                                                 finished, &wait);
  g_main_loop_run(wait.loop);
  if (arguments) g_variant_unref(arguments);
  return wait.result;
}

// The host's way: the page's message is answered with the JSON text as the reply's value.
gboolean answer_with(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                     gpointer data) {
  const auto* envelope = static_cast<const std::string*>(data);
  JSCValue* text = jsc_value_new_string(jsc_value_get_context(value), envelope->c_str());
  webkit_script_message_reply_return_value(reply, text);
  g_object_unref(text);
  return TRUE;
}

void run_script(WebKitWebView* view, const std::string& script) {
  Wait wait;
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, finished, &wait);
  g_main_loop_run(wait.loop);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double ms_since(gint64 start) {
  return static_cast<double>(g_get_monotonic_time() - start) / 1000.0;
}

}  // namespace

int main() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "reply_delivery_bench: no display\n");
    return 2;
  }
  std::vector<AuditEntry> entries;
  for (int i = 0; i < 60'000; ++i) {
    entries.push_back(
        {1'700'000'000 + i, "TweakEnable",
         R"(HKLM\SYSTEM\CurrentControlSet\Control\GraphicsDrivers\HwSchMode)" + std::to_string(i), "1", "2"});
  }
  const std::string envelope = reply_envelope(1, Reply::success(audit_entries_to_json(entries)));

  GtkWidget* window = gtk_offscreen_window_new();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::reply", G_CALLBACK(answer_with),
                   const_cast<std::string*>(&envelope));

  webkit_user_content_manager_register_script_message_handler_with_reply(content, "reply", nullptr);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  GMainLoop* loaded = g_main_loop_new(nullptr, FALSE);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer loop) {
                     if (event == WEBKIT_LOAD_FINISHED) g_main_loop_quit(static_cast<GMainLoop*>(loop));
                   }),
                   loaded);
  webkit_web_view_load_html(view, kPage, "https://bench.invalid/");
  g_main_loop_run(loaded);
  g_main_loop_unref(loaded);

  std::vector<double> delivery, argument, baseline, literal;
  for (int round = 0; round < kRounds; ++round) {
    gint64 start = g_get_monotonic_time();
    call(view, "window.__settle(await window.webkit.messageHandlers.reply.postMessage('')); return 0;");
    delivery.push_back(ms_since(start));

    start = g_get_monotonic_time();
    call(view, "window.__settle(text); return 0;", &envelope);
    argument.push_back(ms_since(start));

    // JSON.parse of the same text, timed inside the page (the text is handed over first, untimed).
    baseline.push_back(call(
        view,
        "var t = performance.now(); var r = JSON.parse(text); return performance.now() - t + (r ? 0 : 1);",
        &envelope));

    const std::string script = "window.__settleValue(" + envelope + ");";
    start = g_get_monotonic_time();
    run_script(view, script);
    literal.push_back(ms_since(start));
  }
  // The host hands a reply this long to the page as a script function's argument; a short one is
  // the message reply's own value, which for a long text takes about twice as long.
  const double d = median(argument), r = median(delivery), b = median(baseline), l = median(literal);
  std::printf("reply of %.1f MB, median of %d rounds\n", static_cast<double>(envelope.size()) / 1e6, kRounds);
  std::printf("delivery as a script argument (hand-over, JSON.parse): %.1f ms\n", d);
  std::printf("the text as the message reply's value:                %.1f ms\n", r);
  std::printf("baseline JSON.parse of the same text in the page:      %.1f ms\n", b);
  std::printf("the same reply as a script literal:                    %.1f ms\n", l);
  std::printf("ratio delivery / in-page JSON.parse: %.2f (goal: a small constant)\n", d / b);
  std::printf("ratio message reply / delivery: %.2f; script literal / delivery: %.2f\n", r / d, l / d);
  return 0;
}

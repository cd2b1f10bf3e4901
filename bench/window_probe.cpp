// A GTK module the window benchmarks load into the program they measure (GTK_MODULES=<this .so>), so the
// shipped binary and the bare window are timed by the same probe, with nothing added to either.
//
// When the program's first web view is realized, the probe registers a message handler of its own on that
// view and adds one page script at document end, chosen by BRIMWELL_PROBE:
//   startup    the page posts one message as soon as its document has been parsed and its scripts have
//              run; the probe writes "first-message <CLOCK_MONOTONIC ns>" when it arrives.
//   status     as startup, but where the document draws a start screen of its own the message waits for the
//              screen's first status text, which only the page's own script sets (the document runs a small
//              boot script before its first frame and the page's script after it); a page without one posts
//              at once, as in startup.
//   frame      after every paint of the program's top-level window the probe reads the window back from
//              the X server; the first time more than half of its pixels are within two levels of
//              BRIMWELL_PROBE_COLOUR ("rrggbb") it writes "first-frame <CLOCK_MONOTONIC ns>" (what a
//              person sees: the first frame showing the page's colour, not the first message).
//   roundtrip  BRIMWELL_PROBE_SETTLE_MS after the page is at rest (a page with a start screen once its
//              layout shows, any other at its document's end) the page times BRIMWELL_PROBE_ROUNDS
//              sequential calls of BRIMWELL_PROBE_COMMAND through the page's own channel (the
//              application's, or the bare window's echo) and the probe writes "roundtrip <json>", with
//              the growth of the program's resident memory over the timed calls and the CPU time per
//              call of the UI's and the web process's main threads.
//   paint      from document start the page counts animation frames while the start screen shows, notes
//              the layout's first frame, then BRIMWELL_PROBE_SETTLE_MS later counts frames for
//              BRIMWELL_PROBE_REST_MS at rest while the probe takes the CPU time of the program's whole
//              process group, and of its UI's and web process's main threads, over the same span; it
//              writes "paint <json>". With BRIMWELL_PROBE_PLAIN=1 a user style sheet hides the ambient
//              layers and the backdrop blurs first (the page without the cost of its look).
// BRIMWELL_PROBE_STYLE, when set, is one more user style sheet for every mode: a way to measure what one
// part of the look costs (for example the layer with an element hidden) without building another page.
// Lines go to the file descriptor BRIMWELL_PROBE_FD (the benchmark's pipe).
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <dirent.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

constexpr const char* kHandler = "brimwell_probe";

int probe_fd = -1;

void write_line(const std::string& line) {
  const std::string text = line + "\n";
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(probe_fd, data, left);
    if (n <= 0) return;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

std::string env_or(const char* name, const char* fallback) {
  const char* value = g_getenv(name);
  return value && *value ? value : fallback;
}

// A whole number from the environment; anything else gives the fallback, so nothing but digits reaches
// the page script.
std::string env_count(const char* name, long fallback) {
  const std::string text = env_or(name, "");
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  const bool valid = !text.empty() && *end == '\0' && value > 0 && value <= 10'000'000;
  return std::to_string(valid ? value : fallback);
}

// Frame mode: the colour looked for, and whether the frame was found.
struct FrameWatch {
  unsigned colour = 0;
  bool found = false;
};

bool near(unsigned a, unsigned b) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -2 || d > 2) return false;
  }
  return true;
}

// Reads the window back right after GTK has drawn it (in the X server's order, so the frame just drawn is
// what is read) and stops at the first frame mostly of the colour.
void on_after_paint(GdkFrameClock* clock, gpointer data) {
  auto* watch = static_cast<FrameWatch*>(data);
  if (watch->found) return;
  const long long now = monotonic_ns();
  GdkWindow* window = static_cast<GdkWindow*>(g_object_get_data(G_OBJECT(clock), "brimwell-probe-window"));
  const int width = gdk_window_get_width(window), height = gdk_window_get_height(window);
  GdkPixbuf* pixbuf =
      width > 0 && height > 0 ? gdk_pixbuf_get_from_window(window, 0, 0, width, height) : nullptr;
  if (!pixbuf) return;
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  long matching = 0;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const guchar* p = pixels + row * stride + col * channels;
      if (near((p[0] << 16) | (p[1] << 8) | p[2], watch->colour)) ++matching;
    }
  }
  g_object_unref(pixbuf);
  if (matching * 2 > static_cast<long>(width) * height) {
    watch->found = true;
    write_line("first-frame " + std::to_string(now));
  }
}

gboolean on_toplevel_realize(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
  GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (!GTK_IS_WINDOW(object) || gtk_window_get_window_type(GTK_WINDOW(object)) != GTK_WINDOW_TOPLEVEL)
    return TRUE;  // keep waiting for the top-level window
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(object));
  GdkFrameClock* clock = gdk_window_get_frame_clock(window);
  g_object_set_data(G_OBJECT(clock), "brimwell-probe-window", window);
  g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), data);
  return FALSE;
}

std::string startup_script() {
  return std::string("window.webkit.messageHandlers.") + kHandler + ".postMessage('first-message');";
}

// The startup message, held where the document draws a start screen until the page's script has set the
// screen's first status.
std::string status_script() {
  return "(function () {\n  function post() { " + startup_script() + R"js( }
  var status = document.querySelector('[data-testid="start-status"]');
  if (!status || status.textContent) return post();
  new MutationObserver(function (records, observer) {
    if (!status.textContent) return;
    observer.disconnect();
    post();
  }).observe(status, { childList: true, characterData: true, subtree: true });
})();)js";
}

// Timed in blocks: the page's clock may be coarse (WebKit rounds performance.now()), so a block of calls
// is timed as a whole and the median over blocks is reported.
std::string roundtrip_script() {
  const std::string command = env_or("BRIMWELL_PROBE_COMMAND", "start_monitoring");
  const std::string rounds = env_count("BRIMWELL_PROBE_ROUNDS", 2000);
  const std::string settle = env_count("BRIMWELL_PROBE_SETTLE_MS", 2500);
  // A JSON text is a valid script literal.
  std::string script = "(function () {\n  var command = " + nlohmann::json(command).dump() +
                       ";\n  var rounds = " + rounds + ";\n  var settleMs = " + settle + ";\n";
  script += R"js(
  var blocks = 20;
  function report(record) {
    window.webkit.messageHandlers.brimwell_probe.postMessage(JSON.stringify(record));
  }
  function describe(reason) {
    return typeof reason === "string" ? reason : JSON.stringify(reason);
  }
  // A start screen runs for seconds and hands over to the layout: the calls are timed at rest after it.
  function afterSettling(run) {
    if (!document.querySelector('[data-testid="start-screen"]')) return setTimeout(run, settleMs);
    var observer = new MutationObserver(function () {
      if (!document.querySelector('[data-testid="app-layout"]')) return;
      observer.disconnect();
      setTimeout(run, settleMs);
    });
    observer.observe(document, { childList: true, subtree: true });
  }
  afterSettling(async function () {
    var channel = window.__brimwell || window.__echo;
    if (!channel) return report({ error: "the page has no channel" });
    var perBlock = Math.max(1, Math.floor(rounds / blocks));
    var outcome = null;
    async function call() {
      try {
        await channel.invoke(command, {});
        if (outcome === null) outcome = "resolved";
      } catch (reason) {
        if (outcome === null) outcome = "rejected: " + describe(reason);
      }
    }
    for (var w = 0; w < perBlock; w++) await call();  // warm-up, not counted
    window.webkit.messageHandlers.brimwell_probe.postMessage("rounds-begin");
    var means = [];
    for (var b = 0; b < blocks; b++) {
      var start = performance.now();
      for (var i = 0; i < perBlock; i++) await call();
      means.push(((performance.now() - start) * 1000) / perBlock);
    }
    means.sort(function (x, y) { return x - y; });
    report({
      outcome: outcome,
      calls: perBlock * blocks,
      medianUs: means[Math.floor(means.length / 2)],
      minUs: means[0],
      maxUs: means[means.length - 1],
    });
  });
})();)js";
  return script;
}

// The page's frame counts; the probe adds the CPU time it measured around the rest span.
std::string paint_script() {
  const std::string settle = env_count("BRIMWELL_PROBE_SETTLE_MS", 3000);
  const std::string rest = env_count("BRIMWELL_PROBE_REST_MS", 5000);
  std::string script = "(function () {\n  var settleMs = " + settle + ";\n  var restMs = " + rest + ";\n";
  script += R"js(
  function post(message) {
    window.webkit.messageHandlers.brimwell_probe.postMessage(message);
  }
  var record = { startFrames: 0, loadingFrames: 0, loadingLogoFrames: 0, startFirstMs: null, startLastMs: null,
                 layoutMountedMs: null, layoutFrameMs: null };
  var observer = new MutationObserver(function () {
    if (record.layoutMountedMs === null && document.querySelector('[data-testid="app-layout"]')) {
      record.layoutMountedMs = performance.now();
      observer.disconnect();
    }
  });
  observer.observe(document, { childList: true, subtree: true });
  function startTick() {
    var now = performance.now();
    if (document.querySelector('[data-testid="start-screen"]')) {
      record.startFrames++;
      if (record.startFirstMs === null) record.startFirstMs = now;
      record.startLastMs = now;
      var status = document.querySelector('[data-testid="start-status"]');
      var logo = document.querySelector('[data-testid="start-logo"]');
      if (status && status.textContent === "Loading modules...") {
        record.loadingFrames++;
        if (logo && parseFloat(getComputedStyle(logo).opacity) > 0) record.loadingLogoFrames++;
      }
    } else if (document.querySelector('[data-testid="app-layout"]')) {
      record.layoutFrameMs = now;
      post("layout");
      setTimeout(rest, settleMs);
      return;
    }
    requestAnimationFrame(startTick);
  }
  requestAnimationFrame(startTick);
  function rest() {
    post("rest-begin");
    var frames = 0;
    var begin = performance.now();
    function tick() {
      frames++;
      var elapsed = performance.now() - begin;
      if (elapsed < restMs) return requestAnimationFrame(tick);
      record.restFrames = frames;
      record.restMs = elapsed;
      post(JSON.stringify(record));
    }
    requestAnimationFrame(tick);
  }
})();)js";
  return script;
}

// What the effect-free page hides: the ambient layers of the layout and the start screen, and every
// backdrop blur.
constexpr const char* kPlainStyle = R"css(
[data-testid="ambient-background"], .ambient-line, .ambient-orb, .ambient-mesh, .ambient-grid,
.ambient-gradient-shift, .loader-line, .loader-grid-pulse, .scanline-overlay { display: none !important; }
* { -webkit-backdrop-filter: none !important; backdrop-filter: none !important; }
)css";

// A process's or thread's stat file: its command name, process group and CPU seconds (user and system);
// false when it cannot be read.
struct Stat {
  std::string name;
  long group = 0;
  double cpu_seconds = 0;
};
bool read_stat(const std::string& path, Stat& into) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  into.name = text.substr(open + 1, close - open - 1);
  std::istringstream fields(text.substr(close + 2));
  std::string state;
  long ppid = 0, session = 0, tty = 0, tpgid = 0;
  unsigned long flags = 0, minflt = 0, cminflt = 0, majflt = 0, cmajflt = 0, utime = 0, stime = 0;
  fields >> state >> ppid >> into.group >> session >> tty >> tpgid >> flags >> minflt >> cminflt >> majflt >>
      cmajflt >> utime >> stime;
  into.cpu_seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return static_cast<bool>(fields);
}

// CPU seconds of every process in our process group (the program and the web processes it started), and
// of the main threads among them: this process's (the UI's) and the web processes'. A page's call passes
// through both main threads, so what they spend painting is what a call may wait for.
struct GroupCpu {
  double all = 0;
  double ui_main = 0;
  double web_main = 0;
};
GroupCpu group_cpu() {
  const pid_t group = getpgrp();
  const std::string own = std::to_string(getpid());
  GroupCpu total;
  DIR* proc = opendir("/proc");
  if (!proc) return total;
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const std::string pid = entry->d_name;
    Stat process;
    if (!read_stat("/proc/" + pid + "/stat", process) || process.group != group) continue;
    total.all += process.cpu_seconds;
    const bool ui = pid == own;
    // The kernel keeps 15 characters of a command's name.
    if (!ui && !process.name.starts_with("WebKitWebProces")) continue;
    Stat main_thread;
    if (!read_stat("/proc/" + pid + "/task/" + pid + "/stat", main_thread)) continue;
    (ui ? total.ui_main : total.web_main) += main_thread.cpu_seconds;
  }
  closedir(proc);
  return total;
}

// The resident memory of this process in KiB, 0 when it cannot be read.
long resident_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}
long rounds_begin_kib = 0;
GroupCpu rounds_begin_cpu;

struct PaintSpan {
  long long layout_ns = 0;
  long long begin_ns = 0;
  GroupCpu begin_cpu;
};
PaintSpan paint_span;

void on_probe_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  const long long now = monotonic_ns();
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string message = text ? text : "";
  g_free(text);
  const std::string& mode = *static_cast<std::string*>(data);
  if (message == "first-message") {
    write_line("first-message " + std::to_string(now));
  } else if (message == "rounds-begin") {
    rounds_begin_kib = resident_kib();
    rounds_begin_cpu = group_cpu();
  } else if (mode != "paint") {
    const GroupCpu cpu = group_cpu();
    nlohmann::json record = nlohmann::json::parse(message, nullptr, false);
    if (!record.is_object()) record = nlohmann::json{{"error", message}};
    if (rounds_begin_kib > 0) record["residentGrowthKib"] = resident_kib() - rounds_begin_kib;
    if (const double calls = record.value("calls", 0.0); calls > 0) {
      record["uiMainUsPerCall"] = (cpu.ui_main - rounds_begin_cpu.ui_main) * 1e6 / calls;
      record["webMainUsPerCall"] = (cpu.web_main - rounds_begin_cpu.web_main) * 1e6 / calls;
    }
    write_line("roundtrip " + record.dump());
  } else if (message == "layout") {
    paint_span.layout_ns = now;
  } else if (message == "rest-begin") {
    paint_span.begin_cpu = group_cpu();
    paint_span.begin_ns = monotonic_ns();
  } else {
    const GroupCpu cpu = group_cpu();
    const double seconds = static_cast<double>(monotonic_ns() - paint_span.begin_ns) / 1e9;
    const auto cores = [&](double spent) { return seconds > 0 ? spent / seconds : 0; };
    nlohmann::json record = nlohmann::json::parse(message, nullptr, false);
    if (!record.is_object()) record = nlohmann::json{{"error", message}};
    record["restCores"] = cores(cpu.all - paint_span.begin_cpu.all);
    record["uiMainCores"] = cores(cpu.ui_main - paint_span.begin_cpu.ui_main);
    record["webMainCores"] = cores(cpu.web_main - paint_span.begin_cpu.web_main);
    record["layoutAtNs"] = paint_span.layout_ns;
    write_line("paint " + record.dump());
  }
}

void attach(WebKitWebView* view, const std::string& mode) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(content, (std::string("script-message-received::") + kHandler).c_str(),
                   G_CALLBACK(on_probe_message), new std::string(mode));
  webkit_user_content_manager_register_script_message_handler(content, kHandler);
  const bool paint = mode == "paint";
  const std::string source = paint                 ? paint_script()
                             : mode == "roundtrip" ? roundtrip_script()
                             : mode == "status"    ? status_script()
                                                   : startup_script();
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      paint ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  if (const std::string extra = env_or("BRIMWELL_PROBE_STYLE", ""); !extra.empty()) {
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
        extra.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
  }
  if (paint && env_or("BRIMWELL_PROBE_PLAIN", "") == "1") {
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
        kPlainStyle, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
  }
}

gboolean on_realize(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
  GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (!WEBKIT_IS_WEB_VIEW(object)) return TRUE;  // keep waiting for the web view
  attach(WEBKIT_WEB_VIEW(object), *static_cast<std::string*>(data));
  return FALSE;  // one view per program: the hook is done
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  const std::string mode = env_or("BRIMWELL_PROBE", "");
  if (mode != "startup" && mode != "status" && mode != "roundtrip" && mode != "paint" && mode != "frame")
    return;
  probe_fd = std::atoi(env_or("BRIMWELL_PROBE_FD", "2").c_str());
  if (mode == "frame") {
    auto* watch = new FrameWatch;
    watch->colour =
        static_cast<unsigned>(std::strtoul(env_or("BRIMWELL_PROBE_COLOUR", "0d0d0d").c_str(), nullptr, 16));
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WINDOW));
    g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_toplevel_realize, watch,
                               nullptr);
    return;
  }
  // The widget class may not exist yet this early in gtk_init; its signals exist once it does.
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
  g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_realize,
                             new std::string(mode), nullptr);
}

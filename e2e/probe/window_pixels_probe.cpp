// A GTK module the end-to-end tests load into the program (GTK_MODULES=<this .so>): it reads back what the
// X server shows in the program's top-level window at the two moments no page paint can have reached it
// yet, and appends one JSON line per moment to the file BRIMWELL_PIXELS_FILE:
//   {"event":"map", ...}     when the window has just been mapped (before GTK or the page has drawn),
//   {"event":"grow", ...}    when the window has just grown (the area the resize uncovered).
// Each line counts the area's pixels and those that are not the window colour, and lists up to eight of
// the other colours seen ("#rrggbb"). Nothing is changed in the program.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

std::string pixels_file;

struct Sizes {
  int width = 0;
  int height = 0;
};

void report(const char* event, GdkWindow* window, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, x, y, width, height);
  std::map<unsigned, long> others;
  long total = 0, other = 0;
  if (pixbuf) {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* data = gdk_pixbuf_get_pixels(pixbuf);
    for (int row = 0; row < gdk_pixbuf_get_height(pixbuf); ++row) {
      for (int col = 0; col < gdk_pixbuf_get_width(pixbuf); ++col) {
        const guchar* p = data + row * stride + col * channels;
        const unsigned rgb = (p[0] << 16) | (p[1] << 8) | p[2];
        ++total;
        if (rgb != 0x131416) {
          ++other;
          if (others.size() < 8 || others.count(rgb)) ++others[rgb];
        }
      }
    }
    g_object_unref(pixbuf);
  }
  std::string colours;
  for (const auto& [rgb, count] : others) {
    char text[32];
    std::snprintf(text, sizeof text, "%s\"#%06x\"", colours.empty() ? "" : ",", rgb);
    colours += text;
  }
  if (FILE* out = std::fopen(pixels_file.c_str(), "a")) {
    std::fprintf(
        out,
        "{\"event\":\"%s\",\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d,\"pixels\":%ld,\"other\":%ld,"
        "\"colours\":[%s]}\n",
        event, x, y, width, height, total, other, colours.c_str());
    std::fclose(out);
  }
}

gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer) {
  GdkWindow* window = gtk_widget_get_window(widget);
  report("map", window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* last = static_cast<Sizes*>(data);
  if (last->width > 0 && (event->width > last->width || event->height > last->height)) {
    // The strip to the right of the old width, then the one below the old height.
    report("grow", event->window, last->width, 0, event->width - last->width, event->height);
    report("grow", event->window, 0, last->height, std::min(last->width, event->width),
           event->height - last->height);
  }
  last->width = event->width;
  last->height = event->height;
  return FALSE;
}

gboolean on_realize(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (!GTK_IS_WINDOW(object) || gtk_window_get_window_type(GTK_WINDOW(object)) != GTK_WINDOW_TOPLEVEL)
    return TRUE;  // keep waiting for the top-level window
  g_signal_connect(object, "map-event", G_CALLBACK(on_map), nullptr);
  g_signal_connect(object, "configure-event", G_CALLBACK(on_configure), new Sizes);
  return FALSE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  const char* file = g_getenv("BRIMWELL_PIXELS_FILE");
  if (!file || !*file) return;
  pixels_file = file;
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WINDOW));
  g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_realize, nullptr, nullptr);
}

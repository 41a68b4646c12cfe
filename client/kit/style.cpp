/*
 * Parses skin attribute text (colours, integers, booleans, rectangles, sizes and image specs) and
 * turns the results into GTK CSS and Cairo drawing. The parsers take any text and fall back
 * instead of failing. Images are loaded by name through CPaintManagerUI::LoadResource, decoded
 * with a GdkPixbufLoader and kept in a process-wide cache until ClearImageCache. DrawImage
 * combines ParseImageSpec with that cache to paint a source rectangle scaled into a destination.
 */
#include "client/kit/style.h"

#include <gtk/gtk.h>

#include <charconv>
#include <map>
#include <memory>

#include "client/kit/paint_manager.h"
#include "client/platform/linux/glib_ptr.h"

namespace lanterna::kitstyle {

namespace {

// Only spaces and tabs are trimmed; a newline stays and makes a number fail to parse.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

// Example: "#336699" reads as 0x336699 and gains alpha FF, giving 0xFF336699; eight digits are
// taken unchanged as AARRGGBB. Any other length, a sign or a non-hex digit gives nullopt.
std::optional<std::uint32_t> ParseColor(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '#')
    text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8)
    return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  if (text.size() == 6)
    value |= 0xFF000000u;
  return value;
}

// A leading '+' is dropped because from_chars accepts only '-'. Out-of-range numbers, trailing
// text and empty input return fallback.
int ParseInt(std::string_view text, int fallback) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    return fallback;
  return value;
}

bool ParseBool(std::string_view text) {
  text = Trim(text);
  // Anything else, including "True" or "on", is false.
  return text == "true" || text == "1" || text == "yes";
}

// Takes up to four comma-separated fields. An unparsable field takes ParseInt's default fallback,
// missing fields stay 0 and extra fields are ignored; for example, "1,2" gives {1,2,0,0}.
UiRect ParseRect(std::string_view text) {
  int values[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && !text.empty(); ++i) {
    size_t comma = text.find(',');
    values[i] = ParseInt(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return {values[0], values[1], values[2], values[3]};
}

// Only the first two fields are used: "40,20" is width 40 and height 20.
UiSize ParseSize(std::string_view text) {
  UiRect r = ParseRect(text);
  return {r.left, r.top};
}

// Example: 0x80FF0000 gives "rgba(255,0,0,0.502)", with alpha scaled from 0..255 to three
// decimals.
std::string CssColor(std::uint32_t argb) {
  char buf[64];
  snprintf(buf, sizeof buf, "rgba(%u,%u,%u,%.3f)", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF,
           argb & 0xFF, ((argb >> 24) & 0xFF) / 255.0);
  return buf;
}

void SetWidgetCss(GtkWidget* widget, const std::string& css) {
  if (widget == nullptr)
    return;
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  // The provider from a previous call is stored on the widget under this key and removed first, so
  // repeated calls replace the CSS instead of stacking it.
  auto* old = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(widget), "lanterna-css"));
  if (old != nullptr)
    gtk_style_context_remove_provider(context, GTK_STYLE_PROVIDER(old));
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()), nullptr);
  // One above application priority, so this per-widget CSS outranks styles added at the usual
  // application priority.
  gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  // The widget's data owns the provider from here on.
  g_object_set_data_full(G_OBJECT(widget), "lanterna-css", provider, g_object_unref);
}

ImageSpec ParseImageSpec(std::string_view text) {
  ImageSpec spec;
  text = Trim(text);
  // Text with no '=' is a bare file name, kept whole, spaces included.
  if (text.find('=') == std::string_view::npos) {
    spec.file = std::string(text);
    return spec;
  }
  // Reads space-separated key=value pairs, and a value may be quoted with ' or " to hold spaces.
  // Example: file='a b.png' source='0,0,10,10' gives file "a b.png" and source {0,0,10,10}. An
  // unclosed quote or trailing text without '=' ends parsing but keeps the pairs read so far;
  // unknown keys are skipped.
  while (!text.empty()) {
    size_t eq = text.find('=');
    if (eq == std::string_view::npos)
      break;
    std::string_view key = Trim(text.substr(0, eq));
    text.remove_prefix(eq + 1);
    text = Trim(text);
    std::string_view value;
    if (!text.empty() && (text.front() == '\'' || text.front() == '"')) {
      char quote = text.front();
      size_t close = text.find(quote, 1);
      if (close == std::string_view::npos)
        break;
      value = text.substr(1, close - 1);
      text.remove_prefix(close + 1);
    } else {
      size_t space = text.find(' ');
      value = text.substr(0, space);
      text = space == std::string_view::npos ? std::string_view() : text.substr(space);
    }
    text = Trim(text);
    if (key == "file")
      spec.file = std::string(value);
    else if (key == "source")
      spec.source = ParseRect(value);
    else if (key == "dest")
      spec.dest = ParseRect(value);
  }
  return spec;
}

namespace {

std::map<std::string, GObjectPtr<GdkPixbuf>>& ImageCache() {
  // Never deleted; each pixbuf stays cached until ClearImageCache.
  static auto* cache = new std::map<std::string, GObjectPtr<GdkPixbuf>>();
  return *cache;
}

}  // namespace

GdkPixbuf* GetImage(const std::string& name) {
  if (name.empty())
    return nullptr;
  auto& cache = ImageCache();
  // A cached miss returns null here without reading the resource again.
  if (auto it = cache.find(name); it != cache.end())
    return it->second.get();
  GdkPixbuf* pixbuf = nullptr;
  if (auto bytes = CPaintManagerUI::LoadResource(name)) {
    const GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    if (gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes->data()),
                                bytes->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
      // The loader owns the pixbuf it returns, so a reference is taken before the loader is
      // released.
      pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
      if (pixbuf != nullptr)
        g_object_ref(pixbuf);
    } else {
      (void)gdk_pixbuf_loader_close(loader.get(), nullptr);  // the write failed already
    }
  }
  // Misses are cached too, so a missing image is looked up once.
  cache[name].reset(pixbuf);
  return pixbuf;
}

void ClearImageCache() {
  ImageCache().clear();
}

// Returns false only when the image cannot be had. An empty source or destination draws nothing
// but still counts as done.
bool DrawImage(cairo_t* cr, std::string_view text, int width, int height) {
  ImageSpec spec = ParseImageSpec(text);
  GdkPixbuf* pixbuf = GetImage(spec.file);
  if (pixbuf == nullptr)
    return false;
  int iw = gdk_pixbuf_get_width(pixbuf);
  int ih = gdk_pixbuf_get_height(pixbuf);
  // By default the whole image fills the whole width by height area.
  UiRect src = spec.source.value_or(UiRect{0, 0, iw, ih});
  UiRect dst = spec.dest.value_or(UiRect{0, 0, width, height});
  if (src.Width() <= 0 || src.Height() <= 0 || dst.Width() <= 0 || dst.Height() <= 0)
    return true;
  cairo_save(cr);
  cairo_rectangle(cr, dst.left, dst.top, dst.Width(), dst.Height());
  cairo_clip(cr);
  cairo_translate(cr, dst.left, dst.top);
  // Example: a 10 by 10 source drawn into a 20 by 40 destination scales by 2 across and 4 down.
  // Setting the pixbuf at minus the source origin puts the source's top-left corner at the
  // destination's, and the clip keeps drawing inside the destination.
  cairo_scale(cr, static_cast<double>(dst.Width()) / src.Width(),
              static_cast<double>(dst.Height()) / src.Height());
  gdk_cairo_set_source_pixbuf(cr, pixbuf, -src.left, -src.top);
  cairo_paint(cr);
  cairo_restore(cr);
  return true;
}

}  // namespace lanterna::kitstyle

// Helpers shared by the controls: skin value parsing, per-widget CSS, and
// images from the resource store (cached per name, UI thread only).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/kit/ui_types.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _cairo cairo_t;

namespace lanterna::kitstyle {

// "#AARRGGBB" or "#RRGGBB" (opaque); nullopt when malformed.
std::optional<std::uint32_t> ParseColor(std::string_view text);
// "a,b,c,d" into a rectangle; missing numbers are 0.
UiRect ParseRect(std::string_view text);
// "a,b" into a size.
UiSize ParseSize(std::string_view text);
// Decimal integer with an optional sign; fallback when malformed.
int ParseInt(std::string_view text, int fallback = 0);
bool ParseBool(std::string_view text);

// Replaces the CSS this module gave the widget (its own style provider).
void SetWidgetCss(GtkWidget* widget, const std::string& css);
std::string CssColor(std::uint32_t argb);

struct ImageSpec {
  std::string file;
  std::optional<UiRect> source;
  std::optional<UiRect> dest;
};
// "name.png" or "file='name.png' source='l,t,r,b' dest='l,t,r,b'".
ImageSpec ParseImageSpec(std::string_view text);

// The decoded image of a resource name (cached); null when missing or not an image.
GdkPixbuf* GetImage(const std::string& name);
void ClearImageCache();
// Draws the image into a width x height area; false when it cannot be loaded.
bool DrawImage(cairo_t* cr, std::string_view spec, int width, int height);

}  // namespace lanterna::kitstyle

// Owning pointers for cairo's handles: a surface, a drawing context and a region
// are released by their deleter on every path (GObjects: linux/glib_ptr.h).
#pragma once

#include <cairo.h>

#include "client/platform/owned_ptr.h"

namespace lanterna {

using CairoSurfacePtr = OwnedPtr<cairo_surface_t, cairo_surface_destroy>;
using CairoPtr = OwnedPtr<cairo_t, cairo_destroy>;
using CairoRegionPtr = OwnedPtr<cairo_region_t, cairo_region_destroy>;

}  // namespace lanterna

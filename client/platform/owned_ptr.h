// OwnedPtr<T, Release>: a std::unique_ptr that hands its C handle to the library's
// release function (curl_easy_cleanup, g_object_unref, cairo_surface_destroy, ...)
// on every path. The families' headers (curl_ptr.h, linux/glib_ptr.h,
// kit/cairo_ptr.h) name their handles with it.
#pragma once

#include <memory>

namespace lanterna {

template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* handle) const {
    Release(handle);
  }
};

template <typename T, auto Release>
using OwnedPtr = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace lanterna

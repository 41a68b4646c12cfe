// Owning pointers for GLib's reference-counted and allocated values: a GObject,
// a string or block from g_malloc, a GError, a GVariant, a GUri and a GList's
// cells are released by their deleter on every path. Header-only; for the code
// that may include GLib (platform/linux, kit, engines).
#pragma once

#include <glib-object.h>
#include <glib.h>

#include "client/platform/owned_ptr.h"

namespace lanterna {

// A reference to a GObject (GFile, GAppInfo, GDBusConnection, a pixbuf, ...).
template <typename T>
using GObjectPtr = OwnedPtr<T, g_object_unref>;
using GCharPtr = OwnedPtr<gchar, g_free>;
using GErrorPtr = OwnedPtr<GError, g_error_free>;
using GVariantPtr = OwnedPtr<GVariant, g_variant_unref>;
using GUriPtr = OwnedPtr<GUri, g_uri_unref>;
using GListPtr = OwnedPtr<GList, g_list_free>;  // the cells only; the items stay their owner's

// Takes a GError a call filled in through `GError**`: `GErrorOut error; f(error.Out());`
class GErrorOut {
 public:
  GErrorOut() = default;
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  ~GErrorOut() {
    if (error_ != nullptr)
      g_error_free(error_);
  }
  GError** Out() { return &error_; }
  const GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

}  // namespace lanterna

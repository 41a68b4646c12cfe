// Owning pointers for GLib's reference-counted and allocated values: a GObject,
// a string or block from g_malloc, a GError, a GVariant, a GUri and a GList's
// cells are released by their deleter on every path. Header-only; for the code
// that may include GLib (platform/linux, kit, engines).
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace lanterna {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFreeDeleter {
  void operator()(gpointer block) const { g_free(block); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
struct GUriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
struct GListFree {  // the cells only; whoever owns the items releases them
  void operator()(GList* list) const { g_list_free(list); }
};

// A reference to a GObject (GFile, GAppInfo, GDBusConnection, a pixbuf, ...).
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;
using GListPtr = std::unique_ptr<GList, GListFree>;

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

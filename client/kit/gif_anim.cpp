/*
 * Implements an image control that loads an animation from the resource store through a
 * GdkPixbufLoader. The control's GtkImage switches between the running animation and its static
 * first frame. SetAnimation drops any old animation first, then restores the play state: playing_
 * or autoPlay_ decides whether the new one runs. The animation is held by a unique_ptr whose
 * deleter drops its GObject reference.
 */
#include "client/kit/gif_anim.h"

#include <gtk/gtk.h>

#include "client/kit/paint_manager.h"
#include "client/kit/style.h"
#include "client/platform/linux/glib_ptr.h"
#include "client/platform/text.h"

namespace lanterna {

CGifAnimUI::CGifAnimUI() : CControlUI(gtk_image_new()) {}

CGifAnimUI::~CGifAnimUI() = default;

void CGifAnimUI::AnimationUnref::operator()(GdkPixbufAnimation* animation) const {
  g_object_unref(animation);
}

std::string_view CGifAnimUI::GetClass() const {
  return "GifAnimUI";
}

void* CGifAnimUI::GetInterface(std::string_view name) {
  if (EqualsIgnoreAsciiCase(name, "GifAnim"))
    return this;
  return CControlUI::GetInterface(name);
}

void CGifAnimUI::SetAttribute(std::string_view name, std::string_view value) {
  // The animation is the control's content, not a background.
  if (name == "bkimage")
    SetAnimation(kitstyle::ParseImageSpec(value).file);
  else if (name == "autoplay") {
    // Turning autoplay on starts playback at once if an animation is loaded; turning it off does
    // not stop one already running.
    autoPlay_ = kitstyle::ParseBool(value);
    if (autoPlay_)
      PlayGif();
  } else
    CControlUI::SetAttribute(name, value);
}

bool CGifAnimUI::SetAnimation(const std::string& name) {
  animation_.reset();
  gtk_image_clear(GTK_IMAGE(GetWidget()));
  auto bytes = CPaintManagerUI::LoadResource(name);
  if (!bytes)
    return false;
  const GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  bool ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes->data()),
                                    bytes->size(), nullptr);
  // Close runs even when write failed, and both results are combined so that either failure
  // rejects the data.
  ok = gdk_pixbuf_loader_close(loader.get(), nullptr) && ok;
  if (ok && gdk_pixbuf_loader_get_animation(loader.get()) != nullptr) {
    // An extra reference is taken so that animation_ holds the animation independently of the
    // loader.
    animation_.reset(
        GDK_PIXBUF_ANIMATION(g_object_ref(gdk_pixbuf_loader_get_animation(loader.get()))));
  }
  if (animation_ == nullptr)
    return false;
  // A control that was playing, or has autoplay, plays the new animation; any other shows its
  // first frame.
  if (playing_ || autoPlay_) {
    playing_ = false;
    PlayGif();
  } else {
    StopGif();
  }
  return true;
}

void CGifAnimUI::PlayGif() {
  if (animation_ == nullptr)
    return;
  gtk_image_set_from_animation(GTK_IMAGE(GetWidget()), animation_.get());
  playing_ = true;
}

void CGifAnimUI::StopGif() {
  // Cleared even when no animation is loaded, so IsPlaying is false after every stop.
  playing_ = false;
  if (animation_ == nullptr)
    return;
  gtk_image_set_from_pixbuf(GTK_IMAGE(GetWidget()),
                            gdk_pixbuf_animation_get_static_image(animation_.get()));
}

}  // namespace lanterna

// CGifAnimUI: shows an animation (GIF or any format GdkPixbuf animates) from
// the resource store; PlayGif runs it, StopGif shows its first frame.
#pragma once

#include <memory>

#include "client/kit/control.h"

typedef struct _GdkPixbufAnimation GdkPixbufAnimation;

namespace lanterna {

class CGifAnimUI : public CControlUI {
 public:
  CGifAnimUI();
  ~CGifAnimUI() override;
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void SetAttribute(std::string_view name, std::string_view value) override;

  // Loads the animation by resource name; false when missing or not an image.
  bool SetAnimation(const std::string& name);
  // True when an animation is loaded.
  bool HasFrames() const { return animation_ != nullptr; }
  void PlayGif();
  void StopGif();
  bool IsPlaying() const { return playing_; }

 private:
  // Drops the animation's reference (defined where GLib is included).
  struct AnimationUnref {
    void operator()(GdkPixbufAnimation* animation) const;
  };
  std::unique_ptr<GdkPixbufAnimation, AnimationUnref> animation_;
  bool playing_ = false;
  bool autoPlay_ = false;
};

}  // namespace lanterna

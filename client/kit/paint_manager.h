// CPaintManagerUI: one per window. It holds the window's control tree (built
// by CDialogBuilder from a skin), finds controls by name or point, delivers
// notifications to the registered INotifyUI receivers, runs control timers
// and keeps the window attributes the skin gave (size, caption rectangle).
//
// Its static half is the process-wide resource store: the executable's
// folder, the resource folder and the skin archive (Data/Resource.dat, a zip
// whose entries are AES-256 encrypted). Skins and images are looked up by name,
// from the archive when one is set, otherwise from the resource folder.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/kit/ui_types.h"

namespace lanterna {

class CControlUI;
class CWindowWnd;
class INotifyUI;

// Sees the window's messages before the window's default handling (controls
// that react to window messages register one). Set handled to stop there.
class IMessageFilterUI {
 public:
  virtual LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) = 0;

 protected:
  ~IMessageFilterUI() = default;
};

struct FontInfo {
  int size = 0;  // pixels; 0 = theme default
  bool bold = false;
};

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // Binds the manager to its window (call from WM_CREATE before building the skin).
  void Init(CWindowWnd* window);
  CWindowWnd* GetWindow() const { return window_; }
  HWND GetPaintWindow() const;

  // Takes ownership of the tree and puts it into the window; the previous
  // tree, if any, is destroyed. Returns false for a null root.
  bool AttachDialog(CControlUI* root);
  CControlUI* GetRoot() const { return root_.get(); }

  // First control in tree order with exactly this name; null when none.
  CControlUI* FindControl(std::string_view name) const;
  // The innermost visible control under a point in window coordinates.
  CControlUI* FindControl(UiPoint pt) const;
  CControlUI* FindSubControlByName(CControlUI* parent, std::string_view name) const;

  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);
  // Builds a TNotifyUI (type, sender, its virtual window, params) and hands it
  // to every notifier synchronously, on the UI thread.
  void SendNotify(CControlUI* sender, std::string_view type, WPARAM wParam = 0, LPARAM lParam = 0);

  // The kit's own message handling for its window; true when it took the
  // message (lResult is then the answer). Windows call it after their own
  // handling, before the default window procedure. It runs the message
  // filters in registration order.
  bool MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
  bool AddMessageFilter(IMessageFilterUI* filter);
  bool RemoveMessageFilter(IMessageFilterUI* filter);

  // Control timers: the control receives UIEVENT_TIMER with wParam = id.
  bool SetTimer(CControlUI* control, UINT id, UINT elapseMs);
  bool KillTimer(CControlUI* control, UINT id);
  void KillTimer(CControlUI* control);  // all timers of the control

  // Window attributes from the skin's <Window> element.
  UiSize GetInitSize() const { return initSize_; }
  void SetInitSize(int cx, int cy);
  // Caption rectangle: left/right are insets from the client edges, top/bottom
  // the band (from the top) in which the window is dragged.
  UiRect GetCaptionRect() const { return caption_; }
  void SetCaptionRect(const UiRect& rc) { caption_ = rc; }
  UiSize GetRoundCorner() const { return roundCorner_; }
  void SetRoundCorner(int cx, int cy) { roundCorner_ = {cx, cy}; }
  UiSize GetMinInfo() const { return minInfo_; }
  void SetMinInfo(int cx, int cy) { minInfo_ = {cx, cy}; }

  // Fonts declared by <Font id=.. size=.. bold=..> in the skin.
  void AddFont(int id, FontInfo font);
  std::optional<FontInfo> GetFont(int id) const;
  FontInfo GetDefaultFont() const { return defaultFont_; }
  void SetDefaultFont(FontInfo font) { defaultFont_ = font; }

  // Internal: called by controls when they are destroyed or re-parented.
  void ForgetControl(CControlUI* control);

  // ---- Process-wide resources -------------------------------------------
  // The executable's folder.
  static void SetInstancePath(const std::filesystem::path& path);
  static std::filesystem::path GetInstancePath();
  // Folder that skins are read from when no archive is set; also the base of
  // a relative archive path.
  static void SetResourcePath(const std::filesystem::path& path);
  static std::filesystem::path GetResourcePath();
  // Opens the skin archive (relative paths are taken from the resource folder)
  // and keeps it open. Returns false, keeping no archive, when the file cannot
  // be opened as a zip or the password does not open its first entry. An empty
  // path closes the archive (resources then come from the folder).
  static bool SetResourceZip(const std::filesystem::path& zipFile, const std::string& password);
  static std::filesystem::path GetResourceZip();
  // The bytes of a skin or image by name ("LoadingDlg.xml", "Common/Pause.png"),
  // from the archive when set, else from the resource folder. nullopt when
  // missing or unreadable; GetLastResourceError() then says why. Thread-safe.
  static std::optional<std::string> LoadResource(const std::string& name);
  static std::string GetLastResourceError();

 private:
  CWindowWnd* window_ = nullptr;
  std::unique_ptr<CControlUI> root_;
  std::vector<INotifyUI*> notifiers_;
  std::vector<IMessageFilterUI*> filters_;
  UiSize initSize_;
  UiRect caption_;
  UiSize roundCorner_;
  UiSize minInfo_;
  std::map<int, FontInfo> fonts_;
  FontInfo defaultFont_;
};

}  // namespace lanterna

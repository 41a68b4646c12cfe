// CGameDownload: the download list of the main window (virtual window
// "DownloadFrame" on page 1 of "RightTablayout"). Each file the order files
// chooser hands over becomes a task of the download engine and one item of
// "DownloadList" ("DownloadItem.xml"); the main window's 500 ms timer refreshes
// the items, failures are reported once per task, completion plays the sound
// once, and the task and download menus ("DownMenu.xml") carry the user's
// commands. "TaskFrame" shows the list (page 0) or the empty view (page 1).
// Tasks are not kept across runs: StopAll ends them with the main window.
// UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "client/download/down_wrapper.h"
#include "client/download/download_request.h"
#include "client/kit/notify.h"
#include "client/kit/ui_types.h"
#include "client/platform/text.h"

namespace lanterna {

class CButtonUI;
class CControlUI;
class CListUI;
class CMenuWnd;
class CPaintManagerUI;

// What the list needs from the application.
struct DownloadListConfig {
  std::filesystem::path exeDir;                                 // the sound lies below it
  std::function<std::filesystem::path()> downloadDir;           // where files are saved
  std::string referrer;                                         // the file-list host's "/getfiles"
  std::function<void(const std::filesystem::path&)> playSound;  // asynchronous
  std::function<void(const std::filesystem::path&)> showInFolder;  // a file, selected
  std::function<void(const std::filesystem::path&)> openFolder;    // a folder
};

// From the application object: its folders and file-list host, the platform's
// sound, file manager and shell.
DownloadListConfig DefaultDownloadListConfig();

// One task of the list.
struct TaskRecord {
  EngineTaskHandle handle = 0;
  EngineTaskInfo info{};
  EngineTaskParam param{};
  int32_t orderId = 0;
  WideString displayName;
  WideString fileName;  // also the key
  WideString url;
  bool reported = false;  // a failure reported or a completion announced
};

// A fresh engine record from the three texts; nullopt when one does not fit.
std::optional<EngineTaskParam> MakeTaskParam(WideStringView url, WideStringView fileName,
                                             WideStringView saveFolder);

// The task menu's items by engine state, as (name, text) pairs.
struct MenuItemText {
  const char* name;
  const char* text;
};
std::vector<MenuItemText> TaskMenuItems(int32_t state);

class CGameDownload : public CNotifyPump {
 public:
  static constexpr char kSoundFile[] = "Thunder/Sound/download-complete.wav";

  // engine may be null: then nothing is ever added.
  CGameDownload(CPaintManagerUI& pm, HWND mainWindow, CDownWrapper* engine,
                DownloadListConfig config = DefaultDownloadListConfig());
  ~CGameDownload() override;

  // AddDownload: a task for the request, unless its file is listed already,
  // exists already (the prompt), or its name could leave the download folder.
  void AddDownload(std::unique_ptr<DownloadRequest> request);
  // Timer 1: refreshes every item from the engine.
  void PollTasks();
  // A command of the task or download menu; false when the name is not one.
  bool OnMenuCommand(WideStringView name, WideStringView userData);
  // The engine part of RemoveAll, without touching the list (main window going).
  void StopAll();

  void PauseAll();
  void RemoveAll();
  void PauseTask(WideStringView key);
  void ResumeTask(WideStringView key);
  void DeleteTask(WideStringView key);
  void ShowTaskFile(WideStringView key);
  void OpenTaskMenu(WideStringView key);
  void OpenDownloadMenu();

  // For the window's owner and tests.
  CMenuWnd* Menu() const { return menu_.get(); }
  size_t TaskCount() const;
  // The engine state of a listed task whose query succeeds.
  std::optional<int32_t> TaskState(WideStringView key);
  CControlUI* FindItem(WideStringView key) const;

 protected:
  void OnClick(TNotifyUI& msg) override;

 private:
  struct Found {
    TaskRecord* record;
    int32_t state;
  };
  std::optional<Found> FindTask(WideStringView key);
  CListUI* List() const;
  void SetControlLook(WideStringView key, bool resumeLook);
  void ShowPendingMessages();
  std::filesystem::path DownloadDir() const;
  std::filesystem::path PathOf(WideStringView fileName) const;

  CPaintManagerUI& pm_;
  HWND mainWindow_;
  CDownWrapper* engine_;
  DownloadListConfig config_;
  std::unique_ptr<CMenuWnd> menu_;
  mutable std::mutex lock_;  // guards tasks_
  std::map<WideString, std::unique_ptr<TaskRecord>> tasks_;
  std::deque<WideString> pendingMessages_;  // failure texts not shown yet
  bool showingMessage_ = false;
  // Cleared when the object goes; a modal message checks it before touching members.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lanterna

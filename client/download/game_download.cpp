/*
 * Runs the main window's download list. An engine task is paired with a list item, and both are
 * keyed by the saved file name. tasks_ maps each name to a TaskRecord holding the engine handle,
 * its parameters and its last queried info; lock_ guards the map. Each item's "Control" and
 * "OpenIt" user data carry the same name, so clicks, menus and PollTasks find the task from the
 * item. AddDownload checks the name, creates and starts the engine task, and keeps the pair only
 * when every step succeeds. PollTasks queries each listed task, updates the texts and removes
 * failed items. alive_ lets code that comes back from a modal dialog tell whether the list still
 * exists.
 */
#include "client/download/game_download.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

#include "client/app/app_context.h"
#include "client/download/download_texts.h"
#include "client/kit/builder.h"
#include "client/kit/button.h"
#include "client/kit/containers.h"
#include "client/kit/list.h"
#include "client/kit/menu.h"
#include "client/kit/paint_manager.h"
#include "client/kit/progress.h"
#include "client/kit/window.h"
#include "client/platform/log.h"
#include "client/platform/shell.h"
#include "client/platform/show_in_folder.h"
#include "client/platform/sound.h"
#include "client/ui/message_dlg.h"

namespace lanterna {
namespace fs = std::filesystem;
namespace {

// The normal look uses the left 16×16 cell of the image. The hot and pushed looks use the right
// cell of the same image.
constexpr char kResumeNormal[] = "file='Common/Resume.png' source='0,0,16,16' dest='0,0,16,16'";
constexpr char kResumeHot[] = "file='Common/Resume.png' source='16,0,32,16' dest='0,0,16,16'";
constexpr char kPauseNormal[] = "file='Common/Pause.png' source='0,0,16,16' dest='0,0,16,16'";
constexpr char kPauseHot[] = "file='Common/Pause.png' source='16,0,32,16' dest='0,0,16,16'";

// Copies text with its terminator into a fixed array; false when it does not fit.
template <size_t N>
bool CopyText(char16_t (&to)[N], WideStringView text, size_t limit = N - 1) {
  // limit defaults to N - 1 so that the terminator always fits. An embedded NUL is refused because
  // the field ends at its first NUL, which would cut the text short.
  if (text.size() > limit || text.find(u'\0') != WideStringView::npos)
    return false;
  // The whole array is zeroed first, so every unit after the text is a terminator.
  std::memset(to, 0, sizeof to);
  std::memcpy(to, text.data(), text.size() * sizeof(char16_t));
  return true;
}

// The text of a fixed UTF-16 field of an engine record. The records are byte-packed
// and may lie at any address, so the field is copied out byte for byte.
template <typename Record>
std::u16string FieldText(const Record& record, size_t offset, size_t bytes) {
  // The text is sized to the field's unit count and cut at the first NUL. When there is no NUL,
  // find returns npos, so min keeps the full field.
  std::u16string text(bytes / sizeof(char16_t), u'\0');
  std::memcpy(text.data(), reinterpret_cast<const unsigned char*>(&record) + offset, bytes);
  text.resize(std::min(text.find(u'\0'), text.size()));
  return text;
}

std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills a local tm instead of shared storage. tm_year counts from 1900 and tm_mon
  // from 0, which is why the format adds 1900 and 1.
  localtime_r(&now, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

void SetLook(CButtonUI* button, bool resumeLook) {
  if (button == nullptr)
    return;
  button->SetNormalImage(resumeLook ? kResumeNormal : kPauseNormal);
  button->SetHotImage(resumeLook ? kResumeHot : kPauseHot);
  button->SetPushedImage(resumeLook ? kResumeHot : kPauseHot);
}

}  // namespace

// Fills exeDir and the referrer only when an app context exists. downloadDir is a function, so it
// reads the client's folder each time it is called rather than once here.
DownloadListConfig DefaultDownloadListConfig() {
  DownloadListConfig config;
  if (AppContext* app = App()) {
    if (app->client)
      config.exeDir = app->client->exeDir;
    config.referrer = app->settings.fileListHost + "/getfiles";
  }
  config.downloadDir = [] {
    AppContext* app = App();
    return app != nullptr && app->client ? fs::path(WideToUtf8(app->client->downloadDir))
                                         : fs::path();
  };
  // Sound, file manager and shell are conveniences here: the list shows the task's
  // state either way, so a failure goes to the log only.
  config.playSound = [](const fs::path& file) {
    if (!PlaySoundFile(file))
      LogWarning("the completion sound could not be played: " + file.string());
  };
  config.showInFolder = [](const fs::path& file) {
    if (!ShowInFolder(file))
      LogWarning("a downloaded file could not be shown: " + file.string());
  };
  config.openFolder = [](const fs::path& folder) {
    if (!ShellOpen(folder.string()))
      LogWarning("the download folder could not be opened: " + folder.string());
  };
  return config;
}

std::optional<EngineTaskParam> MakeTaskParam(WideStringView url, WideStringView fileName,
                                             WideStringView saveFolder) {
  // A failure to copy any of the three texts returns nullopt. An empty url is accepted, which the
  // temp file cleanup in PollTasks relies on.
  EngineTaskParam param{};
  param.retries = 5;
  param.reserved6 = 1;
  if (!CopyText(param.url, url) || !CopyText(param.fileName, fileName) ||
      !CopyText(param.saveFolder, saveFolder))
    return std::nullopt;
  return param;
}

// The item names are the command names OnMenuCommand dispatches on. A state not listed here gives
// no items, so the task menu opens empty.
std::vector<MenuItemText> TaskMenuItems(int32_t state) {
  switch (state) {
    case kEngineTaskDownloading:
      return {{"PauseTask", "暂停任务"}, {"DeleteTask", "删除任务"}};
    case kEngineTaskPaused:
      return {{"StartTask", "启动任务"}, {"DeleteTask", "删除任务"}};
    case kEngineTaskFailed:
      return {{"DeleteTask", "删除任务"}};
    case kEngineTaskCompleted:
      return {{"DeleteTask", "删除任务"}, {"SelectTask", "转到文件"}};
    default:
      return {};
  }
}

CGameDownload::CGameDownload(CPaintManagerUI& pm, HWND mainWindow, CDownWrapper* engine,
                             DownloadListConfig config)
    : pm_(pm), mainWindow_(mainWindow), engine_(engine), config_(std::move(config)) {}

// The flag is cleared before the members go. A menu that is still open is closed here, while the
// list still exists.
CGameDownload::~CGameDownload() {
  *alive_ = false;
  if (menu_)
    menu_->Close();
}

fs::path CGameDownload::DownloadDir() const {
  // Without a downloadDir function, the path is empty and PathOf yields the bare file name.
  return config_.downloadDir ? config_.downloadDir() : fs::path();
}

fs::path CGameDownload::PathOf(WideStringView fileName) const {
  return DownloadDir() / fs::path(WideToUtf8(fileName));
}

CListUI* CGameDownload::List() const {
  // The list is looked up by name on each call. It is null while the skin has no "DownloadList"
  // control.
  return dynamic_cast<CListUI*>(pm_.FindControl("DownloadList"));
}

size_t CGameDownload::TaskCount() const {
  std::lock_guard lock(lock_);
  return tasks_.size();
}

// The lock covers only the map lookup. The record stays owned by tasks_, and the engine query
// writes the fresh state into record->info. The result is nullopt for an empty or unknown key, a
// zero handle, a missing engine or query function, or a failed query. Because of this, callers
// that get a result have a non-null engine_.
std::optional<CGameDownload::Found> CGameDownload::FindTask(WideStringView key) {
  if (key.empty())
    return std::nullopt;
  TaskRecord* record = nullptr;
  {
    std::lock_guard lock(lock_);
    auto it = tasks_.find(WideString(key));
    if (it != tasks_.end())
      record = it->second.get();
  }
  if (record == nullptr || record->handle == 0 || engine_ == nullptr ||
      engine_->XL_QueryTaskInfoEx == nullptr ||
      engine_->XL_QueryTaskInfoEx(record->handle, &record->info) == 0)
    return std::nullopt;
  return Found{record, record->info.state};
}

std::optional<int32_t> CGameDownload::TaskState(WideStringView key) {
  if (auto found = FindTask(key))
    return found->state;
  return std::nullopt;
}

CControlUI* CGameDownload::FindItem(WideStringView key) const {
  CListUI* list = List();
  if (list == nullptr)
    return nullptr;
  const std::string utf8 = WideToUtf8(key);
  // The match compares ASCII letters case-insensitively against the "Control" user data, and the
  // first matching item wins.
  for (int i = 0; i < list->GetCount(); ++i) {
    CControlUI* item = list->GetItemAt(i);
    CControlUI* control = pm_.FindSubControlByName(item, "Control");
    if (control != nullptr && EqualsIgnoreAsciiCase(control->GetUserData(), utf8))
      return item;
  }
  return nullptr;
}

void CGameDownload::SetControlLook(WideStringView key, bool resumeLook) {
  if (CControlUI* item = FindItem(key))
    SetLook(dynamic_cast<CButtonUI*>(pm_.FindSubControlByName(item, "Control")), resumeLook);
}

void CGameDownload::AddDownload(std::unique_ptr<DownloadRequest> request) {
  if (!request)
    return;
  const WideString& name = request->fileName;
  if (!IsSafeFileName(WideStringView(name))) {
    // The name would build a path outside the download folder: nothing is created.
    ShowMessageDlg(mainWindow_, WideToUtf8(name) + kBadFileNameText);
    return;
  }
  {
    std::lock_guard lock(lock_);
    // A duplicate name is dropped silently. Failed tasks keep their record, so their name also
    // counts as listed.
    if (tasks_.count(name) != 0)
      return;  // listed already (or failed in this run)
  }
  const fs::path path = PathOf(name);
  std::error_code ec;
  // symlink_status makes a dangling link count as present. A status error leaves the status
  // unknown, and exists then returns false.
  if (fs::exists(fs::symlink_status(path, ec))) {
    // The prompt is modal, and the list may be destroyed while it is open. The weak copy is taken
    // beforehand so that this can be checked afterwards.
    const std::weak_ptr<bool> alive = alive_;
    const int answer = ShowPromptDlg(mainWindow_, WideToUtf8(name) + kAlreadyDownloadedText);
    if (answer == kMessageConfirmed && !alive.expired() && config_.showInFolder)
      config_.showInFolder(path);
    return;
  }
  CListUI* list = List();
  if (list == nullptr)
    return;

  CDialogBuilder builder;
  // Each item is built from "DownloadItem.xml". Its "Control" and "OpenIt" user data receive the
  // file name, which is the key that clicks and FindItem use.
  CControlUI* item = builder.Create("DownloadItem.xml", nullptr, &pm_);
  if (item == nullptr) {
    std::fprintf(stderr, "download list: %s\n", builder.GetError().c_str());
    return;
  }
  if (CControlUI* c = pm_.FindSubControlByName(item, "Filename"))
    c->SetText(WideStringView(name));
  if (CControlUI* c = pm_.FindSubControlByName(item, "Start"))
    c->SetText(std::string_view(LocalTimeText()));
  if (CControlUI* c = pm_.FindSubControlByName(item, "Size"))
    c->SetText(std::string_view(kReadyText));
  if (CControlUI* c = pm_.FindSubControlByName(item, "Speed"))
    c->SetText(std::string_view(kZeroSpeedText));
  if (auto* c = dynamic_cast<CProgressUI*>(pm_.FindSubControlByName(item, "Progress")))
    c->SetValue(0);
  if (CControlUI* c = pm_.FindSubControlByName(item, "Control"))
    c->SetUserData(WideStringView(name));
  if (CControlUI* c = pm_.FindSubControlByName(item, "OpenIt"))
    c->SetUserData(WideStringView(name));

  auto record = std::make_unique<TaskRecord>();
  const WideString folder = Utf8ToWide(DownloadDir().string());
  std::optional<EngineTaskParam> param = MakeTaskParam(request->url, name, folder);
  if (param) {
    // The referrer is limited to 2048 units. When it does not fit, CopyText returns before
    // writing, so the field keeps the zeros of param{}.
    CopyText(param->refUrl, Utf8ToWide(config_.referrer), 2048);
    record->param = *param;
    // The engine receives the address of record->param. The same struct is later passed to
    // XL_DelTempFile.
    if (engine_ != nullptr && engine_->XL_CreateTask != nullptr)
      record->handle = engine_->XL_CreateTask(&record->param);
  }
  record->orderId = request->orderId;
  record->displayName = request->displayName;
  record->fileName = name;
  record->url = request->url;

  // A nonzero handle implies that engine_ was set when the task was created, so engine_ is not
  // checked again here.
  const bool started = record->handle != 0 && engine_->XL_StartTask != nullptr &&
                       engine_->XL_StartTask(record->handle) != 0;
  // The record enters tasks_ only when the task started and the item was added to the list, so the
  // map never holds a record without its item.
  if (started && list->Add(item)) {
    std::lock_guard lock(lock_);
    tasks_.emplace(name, std::move(record));
    return;
  }
  // Not listed: the engine keeps nothing of it either.
  if (!started)
    delete item;
  // A started task is force-stopped first. Then its temp file and the engine task are deleted.
  if (record->handle != 0) {
    if (started && engine_->XL_ForceStopTask != nullptr)
      engine_->XL_ForceStopTask(record->handle);
    if (engine_->XL_DelTempFile != nullptr)
      engine_->XL_DelTempFile(&record->param);
    if (engine_->XL_DeleteTask != nullptr)
      engine_->XL_DeleteTask(record->handle);
  }
}

void CGameDownload::PollTasks() {
  CListUI* list = List();
  // The tab frame shows page 0 when the list has items and page 1 otherwise. It is set again after
  // the loop because failures may have emptied the list.
  if (auto* frame = dynamic_cast<CTabLayoutUI*>(pm_.FindControl("TaskFrame")); frame && list)
    frame->SelectItem(list->GetCount() > 0 ? 0 : 1);
  if (list == nullptr || engine_ == nullptr)
    return;

  for (int i = 0; i < list->GetCount(); ++i) {
    CControlUI* item = list->GetItemAt(i);
    auto* control = dynamic_cast<CButtonUI*>(pm_.FindSubControlByName(item, "Control"));
    if (control == nullptr)
      continue;
    // The key is the item's file name, round-tripped from UTF-8 user data back to UTF-16.
    const WideString key = Utf8ToWide(control->GetUserData());
    std::optional<Found> found = FindTask(key);
    if (!found)
      continue;
    TaskRecord& task = *found->record;
    CControlUI* size = pm_.FindSubControlByName(item, "Size");
    CControlUI* speed = pm_.FindSubControlByName(item, "Speed");
    auto* progress = dynamic_cast<CProgressUI*>(pm_.FindSubControlByName(item, "Progress"));
    switch (found->state) {
      case kEngineTaskFailed: {
        // reported makes the failure handling run once. The record stays in tasks_ afterwards,
        // which blocks the same name in AddDownload.
        if (task.reported)
          break;
        task.reported = true;
        if (engine_->XL_DeleteTask != nullptr)
          engine_->XL_DeleteTask(task.handle);
        // The temp file is named from the engine's own file name and the saved folder, rebuilt
        // into a parameter with an empty url. Either text not fitting skips the deletion.
        const std::u16string engineName = FieldText(task.info, offsetof(EngineTaskInfo, fileName),
                                                    sizeof(EngineTaskInfo::fileName));
        const std::u16string saveFolder = FieldText(
            task.param, offsetof(EngineTaskParam, saveFolder), sizeof(EngineTaskParam::saveFolder));
        if (std::optional<EngineTaskParam> param = MakeTaskParam(u"", engineName, saveFolder);
            param && engine_->XL_DelTempFile != nullptr)
          engine_->XL_DelTempFile(&*param);
        list->Remove(item);
        --i;  // the next item moved into this place
        // Failures are queued rather than shown here, so the loop finishes before any modal
        // message opens.
        pendingMessages_.push_back(task.fileName + Utf8ToWide(kFailedText) +
                                   Utf8ToWide(FailureText(task.info.failCode)));
        break;
      }
      case kEngineTaskPaused:
        if (size != nullptr)
          size->SetText(std::string_view(kPausedText));
        SetLook(control, true);
        break;
      case kEngineTaskDownloading:
        SetLook(control, false);
        if (size != nullptr)
          size->SetText(std::string_view(FormatSizeText(task.info.totalSize)));
        if (speed != nullptr)
          speed->SetText(std::string_view(FormatSpeedText(task.info.speed)));
        if (progress != nullptr)
          progress->SetValue(static_cast<int>(ProgressValue(task.info.progress)));
        break;
      case kEngineTaskCompleted:
        if (task.reported)
          break;
        // The sound file lives in the program's folder. It plays once, because reported is set
        // right after.
        if (config_.playSound)
          config_.playSound(fs::path(config_.exeDir) / kSoundFile);
        task.reported = true;
        SetLook(control, true);
        if (size != nullptr) {
          size->SetText(std::string_view(kCompletedText));
          size->SetTextColor(kCompletedColour);
          size->Invalidate();
        }
        if (progress != nullptr)
          progress->SetValue(100);
        if (speed != nullptr)
          speed->SetVisible(false);
        if (CControlUI* box = pm_.FindSubControlByName(item, "OpenBox"))
          box->SetVisible(true);
        break;
      case kEngineTaskStarting:
        if (size != nullptr)
          size->SetText(std::string_view(kStartingText));
        break;
      case kEngineTaskStopping:
        if (size != nullptr)
          size->SetText(std::string_view(kStoppingText));
        break;
      default:
        if (size != nullptr)
          size->SetText(std::string_view(kUnknownStateText));
        break;
    }
  }
  if (auto* frame = dynamic_cast<CTabLayoutUI*>(pm_.FindControl("TaskFrame")))
    frame->SelectItem(list->GetCount() > 0 ? 0 : 1);
  ShowPendingMessages();
}

// showingMessage_ stays set while a message is open, so a nested call returns at once. If the list
// is destroyed meanwhile, the loop returns without touching any member.
void CGameDownload::ShowPendingMessages() {
  // One modal message at a time: polls that run while it is open only queue
  // their failures, and this loop shows them one after the other.
  if (showingMessage_)
    return;
  showingMessage_ = true;
  const std::weak_ptr<bool> alive = alive_;
  while (!pendingMessages_.empty()) {
    const WideString text = std::move(pendingMessages_.front());
    pendingMessages_.pop_front();
    ShowMessageDlg(mainWindow_, WideStringView(text));
    if (alive.expired())
      return;  // the list went with its window meanwhile
  }
  showingMessage_ = false;
}

void CGameDownload::PauseAll() {
  // Every started task is force-stopped under the lock. Records and list items remain, and the
  // next poll shows the new state.
  if (engine_ == nullptr || engine_->XL_ForceStopTask == nullptr)
    return;
  std::lock_guard lock(lock_);
  for (auto& [key, task] : tasks_) {
    if (task->handle != 0)
      engine_->XL_ForceStopTask(task->handle);
  }
}

void CGameDownload::StopAll() {
  std::lock_guard lock(lock_);
  for (auto& [key, task] : tasks_) {
    // The temp file and the engine task are deleted only when the force stop reports success.
    // Every record is dropped either way, but the list items stay.
    if (engine_ != nullptr && task->handle != 0 && engine_->XL_ForceStopTask != nullptr &&
        engine_->XL_ForceStopTask(task->handle) != 0) {
      if (engine_->XL_DelTempFile != nullptr)
        engine_->XL_DelTempFile(&task->param);
      if (engine_->XL_DeleteTask != nullptr)
        engine_->XL_DeleteTask(task->handle);
    }
  }
  tasks_.clear();
}

void CGameDownload::RemoveAll() {
  // The records are cleared first, then the items, so no item is left whose key is still in the
  // map.
  StopAll();
  if (CListUI* list = List())
    list->RemoveAll();
}

void CGameDownload::PauseTask(WideStringView key) {
  std::optional<Found> found = FindTask(key);
  // Because FindTask succeeded, engine_ is set here. The button switches to the resume look at
  // once, without waiting for a poll.
  if (!found || found->state != kEngineTaskDownloading || engine_->XL_StopTask == nullptr)
    return;
  engine_->XL_StopTask(found->record->handle);
  SetControlLook(key, true);
}

void CGameDownload::ResumeTask(WideStringView key) {
  std::optional<Found> found = FindTask(key);
  // Only a paused task resumes. The button takes the pause look immediately.
  if (!found || found->state != kEngineTaskPaused || engine_->XL_StartTask == nullptr)
    return;
  engine_->XL_StartTask(found->record->handle);
  SetControlLook(key, false);
}

void CGameDownload::DeleteTask(WideStringView key) {
  std::optional<Found> found = FindTask(key);
  if (!found)
    return;
  TaskRecord& task = *found->record;
  // Only a downloading task is force-stopped. Tasks in any other state go straight to temp file
  // and task deletion.
  if (found->state == kEngineTaskDownloading && engine_->XL_ForceStopTask != nullptr)
    engine_->XL_ForceStopTask(task.handle);
  if (engine_->XL_DelTempFile != nullptr)
    engine_->XL_DelTempFile(&task.param);
  if (engine_->XL_DeleteTask != nullptr)
    engine_->XL_DeleteTask(task.handle);
  CListUI* list = List();
  CControlUI* item = FindItem(key);
  // The map entry is erased only when the item was found and removed, so map and list stay paired.
  if (list != nullptr && item != nullptr && list->Remove(item)) {
    std::lock_guard lock(lock_);
    tasks_.erase(WideString(key));
  }
}

void CGameDownload::ShowTaskFile(WideStringView key) {
  std::optional<Found> found = FindTask(key);
  if (!found || found->state != kEngineTaskCompleted || !config_.showInFolder)
    return;
  // The path is rebuilt from the current download folder and the record's file name.
  config_.showInFolder(PathOf(found->record->fileName));
}

void CGameDownload::OpenTaskMenu(WideStringView key) {
  CWindowWnd* window = pm_.GetWindow();
  if (window == nullptr)
    return;
  // The cursor position is read before the window is raised and before the task is queried, so the
  // menu opens where the click happened.
  const UiPoint at = window->GetCursorPos();
  window->BringToFront();
  std::optional<Found> found = FindTask(key);
  if (!found)
    return;
  // Only one menu exists at a time, and any previous one is closed first. Each item carries the
  // key as user data, which comes back as userData in OnMenuCommand.
  if (menu_)
    menu_->Close();
  menu_ = std::make_unique<CMenuWnd>(mainWindow_);
  menu_->LoadSkin("DownMenu.xml");
  menu_->RemoveAll();
  const std::string userData = WideToUtf8(key);
  for (const MenuItemText& item : TaskMenuItems(found->state))
    menu_->AddItem(item.name, item.text, userData);
  menu_->Show(at);
}

void CGameDownload::OpenDownloadMenu() {
  CWindowWnd* window = pm_.GetWindow();
  if (window == nullptr)
    return;
  // The menu opens 10 pixels below the cursor. Its items come from the skin alone.
  UiPoint at = window->GetCursorPos();
  at.y += 10;
  if (menu_)
    menu_->Close();
  menu_ = std::make_unique<CMenuWnd>(mainWindow_);
  // A skin that fails to load is only logged, and the menu is still shown.
  if (!menu_->LoadSkin("DownMenu.xml"))
    std::fprintf(stderr, "download menu: %s\n", menu_->GetError().c_str());
  menu_->Show(at);
}

// Command names are compared ASCII-case-insensitively. False means the name is not a download
// command, which leaves it for the caller.
bool CGameDownload::OnMenuCommand(WideStringView name, WideStringView userData) {
  if (EqualsIgnoreAsciiCase(name, u"PauseAll")) {
    PauseAll();
  } else if (EqualsIgnoreAsciiCase(name, u"RemoveAll")) {
    RemoveAll();
  } else if (EqualsIgnoreAsciiCase(name, u"ToOpenDir")) {
    if (config_.openFolder)
      config_.openFolder(DownloadDir());
  } else if (EqualsIgnoreAsciiCase(name, u"PauseTask")) {
    PauseTask(userData);
  } else if (EqualsIgnoreAsciiCase(name, u"StartTask")) {
    ResumeTask(userData);
  } else if (EqualsIgnoreAsciiCase(name, u"DeleteTask")) {
    DeleteTask(userData);
  } else if (EqualsIgnoreAsciiCase(name, u"SelectTask")) {
    ShowTaskFile(userData);
  } else {
    return false;
  }
  return true;
}

void CGameDownload::OnClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr)
    return;
  // The key is read from the sender's user data. It is used only by the "Control" and "OpenIt"
  // branches.
  const WideString key = Utf8ToWide(msg.pSender->GetUserData());
  if (msg.IsSender("Control")) {
    OpenTaskMenu(key);
  } else if (msg.IsSender("OpenIt")) {
    if (!key.empty())
      ShowTaskFile(key);
  } else if (msg.IsSender("DownMore")) {
    OpenDownloadMenu();
  } else if (msg.IsSender("ToOpenDir")) {
    if (config_.openFolder)
      config_.openFolder(DownloadDir());
  }
}

}  // namespace lanterna

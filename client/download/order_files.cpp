/*
 * Runs a modal chooser for the files of one order. InitWindow decodes the order text and then
 * either posts itself an error message or fills the list with one FileItem row per file. Clicking
 * CreateTask starts the startdl call on the worker pool, guarded by a shared cancel flag and by a
 * UI timer set to setup_.callBound. Whichever comes first (the answer, the timer or a close) ends
 * the call through EndCall, and anything arriving later is dropped because cancel_ no longer
 * matches. On an accepted answer, each checked and enabled row becomes a DownloadRequest posted to
 * setup_.target, and the run returns 1 when at least one was posted.
 */
#include "client/download/order_files.h"

#include <cstdio>
#include <utility>

#include "client/app/app_context.h"
#include "client/app/worker_pool.h"
#include "client/download/download_request.h"
#include "client/download/download_texts.h"
#include "client/kit/builder.h"
#include "client/kit/button.h"
#include "client/kit/containers.h"
#include "client/kit/gif_anim.h"
#include "client/kit/label.h"
#include "client/kit/list.h"
#include "client/service/api_calls.h"
#include "client/service/json_cursor.h"
#include "client/service/json_document.h"
#include "client/service/json_error.h"
#include "client/ui/frame_messages.h"
#include "client/ui/message_dlg.h"

namespace lanterna {
namespace {

// Posted from InitWindow instead of being shown there; HandleCustomMessage shows the order error
// text and closes the window with 0.
constexpr UINT kOrderErrorMessage = WM_USER + 0x201;  // shown once the modal run is up

// The chooser whose modal run is active. Run sets it only after the window exists, and the
// destructor clears it only if it still points at that object.
COrderFiles* g_current = nullptr;

// A usable answer whose envelope says 200.
bool StartAccepted(const ApiResponse& response) {
  // Responses that IsUsable rejects count as refusals without being parsed.
  if (!IsUsable(response))
    return false;
  try {
    const JsonDocument doc = ParseJsonText(response.text);
    int32_t code = 0;
    // A missing or non-integer code member gives false, and so does any code other than 200; an
    // envelope code 500 under HTTP 200 is refused here.
    return JsonCursor(&doc).Member("code").Read(code) && code == 200;
  } catch (const JsonError&) {
    // Malformed JSON counts as a refusal instead of escaping into the worker thread.
    return false;
  }
}

}  // namespace

OrderFilesSetup DefaultOrderFilesSetup() {
  OrderFilesSetup setup;
  // Without an application object the setup keeps its defaults; client info is copied only when
  // app->client is non-null.
  if (AppContext* app = App()) {
    setup.settings = app->settings;
    if (app->client)
      setup.client = *app->client;
  }
  return setup;
}

COrderFiles::COrderFiles(std::string orderText, OrderFilesSetup setup)
    : orderText_(std::move(orderText)), setup_(std::move(setup)) {}

COrderFiles::~COrderFiles() {
  // Raises the flag of a call still in flight; EndCall skips KillTimer once the window handle is
  // gone.
  EndCall();
  if (g_current == this)
    g_current = nullptr;
}

COrderFiles* COrderFiles::Current() {
  return g_current;
}

int COrderFiles::Run(std::unique_ptr<COrderFiles> chooser, HWND owner) {
  // A zero target means AddDownload messages go to the owner window.
  if (chooser->setup_.target == 0)
    chooser->setup_.target = owner;
  if (chooser->Create(owner, "filesframe", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT) == 0) {
    std::fprintf(stderr, "order files: %s\n", chooser->GetSkinError().c_str());
    // Returns 0 as if nothing had been handed over, and g_current stays unset for a window that
    // failed to create.
    return 0;
  }
  chooser->CenterWindow();
  // Set only now, so Current() never returns a chooser without a window.
  g_current = chooser.get();
  // The object outlives its window until the run has returned.
  return chooser->ShowModal();
}

void COrderFiles::InitWindow() {
  // Each control pointer is null when the skin lacks that control, and every later use checks for
  // that.
  fileList_ = dynamic_cast<CListUI*>(m_pm.FindControl("FileList"));
  createTask_ = m_pm.FindControl("CreateTask");
  loading_ = dynamic_cast<CGifAnimUI*>(m_pm.FindControl("Loading"));
  filesBar_ = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl("FilesBar"));
  ShowWaiting(true);

  // Cleared first, so an empty text or a failed parse leaves id 0, which the check below refuses.
  order_ = {};
  if (!orderText_.empty()) {
    try {
      const JsonDocument doc = ParseJsonText(orderText_);
      // An order without any member stays empty and is refused just below.
      (void)Decode(JsonCursor(&doc), order_);
    } catch (const JsonError&) {
      order_ = {};  // nothing of a faulty order is used
    }
  }
  // An id of 0 or an empty order_sn refuses the order; for example, an order with only an id
  // decodes but has no order_sn.
  if (order_.id == 0 || order_.order_sn.empty()) {
    PostMessage(kOrderErrorMessage);
    return;
  }
  FillList();
}

void COrderFiles::FillList() {
  // With no files the Failed control is shown and ShowWaiting(false) is never reached, so
  // CreateTask stays hidden and only the close button ends the run.
  if (order_.files.empty()) {
    if (CControlUI* failed = m_pm.FindControl("Failed"))
      failed->SetVisible(true);
    return;
  }
  int count = 0;
  for (size_t i = 0; i < order_.files.size(); ++i) {
    OrderFile& file = order_.files[i];
    // Positions are 1-based and stored as each checkbox's tag, so PostSelected maps a row back to
    // its file even when a row was skipped; three files get 1, 2 and 3.
    file.position = static_cast<uint32_t>(i + 1);
    CDialogBuilder builder;
    CControlUI* item = builder.Create("FileItem.xml", nullptr, &m_pm);
    if (item == nullptr) {
      std::fprintf(stderr, "order files: %s\n", builder.GetError().c_str());
      continue;
    }
    // A name that IsSafeFileName refuses still gets a row, but its box is unchecked and disabled;
    // PostSelected tests the name again before posting.
    const bool safe = IsSafeFileName(std::string_view(file.file));
    if (CControlUI* name = m_pm.FindSubControlByName(item, "Name"))
      name->SetText(AnsiToWide(file.name));
    if (auto* check = dynamic_cast<COptionUI*>(m_pm.FindSubControlByName(item, "IsDown"))) {
      check->SetTag(file.position);
      if (!safe) {  // a name the client cannot save under is never offered
        check->Selected(false, false);
        check->SetEnabled(false);
        check->SetText(kBadFileNameText);
      }
    }
    // The item is deleted here when there is no list or Add refuses it, so it is neither leaked
    // nor counted.
    if (fileList_ == nullptr || !fileList_->Add(item)) {
      delete item;
      continue;
    }
    ++count;
  }
  if (CControlUI* fileCount = m_pm.FindControl("FileCount")) {
    char text[64];
    std::snprintf(text, sizeof text, "共计：%d 个文件", count);
    fileCount->SetText(std::string_view(text));
  }
  // The list page and CreateTask appear only once every row has been added.
  ShowWaiting(false);
}

void COrderFiles::ShowWaiting(bool waiting) {
  // Page 1 of FilesBar is the waiting view and page 0 the list; CreateTask is hidden while
  // waiting, so a second call cannot be started from it.
  if (filesBar_ != nullptr)
    filesBar_->SelectItem(waiting ? 1 : 0);
  if (createTask_ != nullptr)
    createTask_->SetVisible(!waiting);
  if (loading_ != nullptr) {
    // Playing needs frames, but stopping does not.
    if (waiting && loading_->HasFrames())
      loading_->PlayGif();
    else if (!waiting)
      loading_->StopGif();
  }
}

void COrderFiles::OnClick(TNotifyUI& msg) {
  if (msg.IsSender("closebtn")) {
    // Ending the call before Close means a late answer finds no matching flag; the run returns 0.
    EndCall();
    Close(0);
  } else if (msg.IsSender("CreateTask")) {
    StartCall();
  }
}

void COrderFiles::StartCall() {
  // cancel_ stays non-null until EndCall, so clicks while a call runs are ignored.
  if (cancel_ != nullptr)
    return;  // one call at a time
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  ShowWaiting(true);
  if (CControlUI* failed = m_pm.FindControl("Failed"))
    failed->SetVisible(false);

  // The worker gets copies of everything it needs and never touches the chooser, which may be
  // destroyed before the call returns.
  struct Input {
    Settings settings;
    ClientInfo client;
    std::string orderSn;
    CallLimits limits;
    std::shared_ptr<std::atomic<bool>> cancel;
  };
  auto input =
      std::make_shared<Input>(Input{setup_.settings, setup_.client, order_.order_sn, {}, cancel_});
  input->limits.connectTimeout = setup_.callBound;
  input->limits.stallTimeout = setup_.callBound;
  // limits holds a raw pointer to the flag; the shared_ptr inside input keeps the flag alive for
  // as long as the worker holds input.
  input->limits.cancel = cancel_.get();
  // The UI side ends the wait at the bound whatever the transfer does.
  SetTimer(kCallTimer, static_cast<UINT>(setup_.callBound.count()));

  // Only the handle crosses threads; the object is looked up again on the UI thread.
  const HWND hwnd = GetHWND();
  GetWorkerPool().Submit([input, hwnd] {
    // A flag that is already raised skips the network call and reports failure.
    const bool ok =
        !input->cancel->load() && StartAccepted(CallStartDownload(input->settings, input->client,
                                                                  input->orderSn, input->limits));
    PostToUiThread([hwnd, ok, cancel = input->cancel] {
      // Dropped when the window is gone or the wait has ended already.
      auto* chooser = dynamic_cast<COrderFiles*>(FromHandle(hwnd));
      // Comparing the shared flag identifies this very call: after EndCall or a newer StartCall,
      // cancel_ differs. ok is also cleared when the flag was raised after the call returned.
      if (chooser != nullptr && chooser->cancel_ == cancel)
        chooser->OnCallDone(ok && !cancel->load());
    });
  });
}

void COrderFiles::EndCall() {
  if (cancel_ == nullptr)
    return;
  // The flag is raised before the UI drops its reference, so the worker and CallLimits still see
  // it through their own copies.
  cancel_->store(true);
  cancel_.reset();
  // KillTimer needs a live window; when called from the destructor, the window may already be
  // gone.
  if (GetHWND() != 0)
    KillTimer(kCallTimer);
}

void COrderFiles::OnCallDone(bool ok) {
  // Both the timer and the answer check cancel_ first, and EndCall clears it, so this runs at most
  // once per call.
  EndCall();
  if (!ok) {
    ShowMessageDlg(GetHWND(), std::string_view(kStartFailedText));
    Close(0);
    return;
  }
  // Returns 1 only when a request was posted; with nothing checked, the store still received
  // startdl, but the result is 0.
  Close(PostSelected() > 0 ? 1 : 0);
}

int COrderFiles::PostSelected() {
  if (fileList_ == nullptr)
    return 0;
  int posted = 0;
  for (int i = 0; i < fileList_->GetCount(); ++i) {
    CControlUI* item = fileList_->GetItemAt(i);
    auto* check = dynamic_cast<COptionUI*>(m_pm.FindSubControlByName(item, "IsDown"));
    // Disabled boxes are skipped even when checked.
    if (check == nullptr || !check->IsSelected() || !check->IsEnabled())
      continue;
    const OrderFile* file = nullptr;
    for (const OrderFile& f : order_.files) {
      // The tag set in FillList selects the file by a linear search over the order's files.
      if (f.position == check->GetTag()) {
        file = &f;
        break;
      }
    }
    if (file == nullptr || m_pm.FindSubControlByName(item, "Name") == nullptr ||
        !IsSafeFileName(std::string_view(file->file)))
      continue;
    auto request = std::make_unique<DownloadRequest>();
    request->orderId = static_cast<int32_t>(order_.id);
    request->displayName = AnsiToWide(file->name);
    request->fileName = AnsiToWide(file->file);
    request->url = AnsiToWide(file->url);
    request->orderText = orderText_;
    // The request's address travels in wParam. Ownership passes only when posting succeeds;
    // otherwise the unique_ptr frees it at the end of the iteration.
    if (::lanterna::PostMessage(setup_.target, AddDownload, reinterpret_cast<WPARAM>(request.get()),
                                0)) {
      request.release();  // the main window owns it now
      ++posted;
    }
  }
  return posted;
}

LRESULT COrderFiles::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  if (msg == kOrderErrorMessage) {
    handled = true;
    ShowMessageDlg(0, std::string_view(kOrderErrorText));
    Close(0);
    return 0;
  }
  if (msg == WM_TIMER && wParam == kCallTimer) {
    handled = true;
    // A WM_TIMER already queued can arrive after the call ended; a null cancel_ means there is
    // nothing left to fail.
    if (cancel_ != nullptr)
      OnCallDone(false);  // the bound has passed: the call counts as failed
    return 0;
  }
  if (msg == WM_DESTROY)
    EndCall();  // closing while the call runs ends it; its answer is dropped
  return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

void COrderFiles::OnFinalMessage(HWND) {
  // Run() owns the object until its modal run has returned.
}

int OpenOrderFiles(HWND owner, std::string_view orderText) {
  return COrderFiles::Run(
      std::make_unique<COrderFiles>(std::string(orderText), DefaultOrderFilesSetup()), owner);
}

}  // namespace lanterna

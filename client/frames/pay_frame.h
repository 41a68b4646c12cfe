// The pay frames: CPayFrame ("PayDlg.xml") carries the store's payment page
// (payUrl) for buying a catalogue entry or a membership plan, CPayFor
// ("PayForDlg.xml") the page (payforUrl) for paying an existing order. The main
// window's "PayCenter" and "PayOrder" open them modally with a text the frame
// keeps and offers to its page: "Sales" (the entry) and "Orders" (the order).
// Result 1 means the payment page finished successfully; the close button and
// Escape give 0.
#pragma once

#include <string>
#include <string_view>

#include "client/frames/web_frame.h"
#include "client/service/order_list.h"
#include "client/web/script_object.h"

namespace lanterna {

inline constexpr char kPayFrameTitle[] = "payframe";
inline constexpr char kPayForFrameTitle[] = "payforframe";
inline constexpr char kPayBackground[] = "#FFFFFF";
inline constexpr char kPayForBackground[] = "#202126";
// Shown (without owner) when the pay-for frame's order has no id or no number.
inline constexpr char kBadOrderMessage[] = "订单信息存在错误，请联系客服！";

class CPayFrame : public CWebFrame {
 public:
  // url: payUrl; itemText: the catalogue entry as JSON (ANSI code page).
  CPayFrame(std::string url, std::string itemText)
      : url_(std::move(url)), itemText_(std::move(itemText)) {}

 protected:
  std::string_view GetWindowClassName() const override { return "PayDlg"; }
  std::string GetSkinFile() override { return "PayDlg.xml"; }
  void LoadContent(CWkeWebkitUI& web) override;
  // "WkeEngine", "Sales" (a fresh copy of the item text), "WkeGlobal".
  void PublishObjects(CWkeWebkitUI& web, const wkeWChar* url) override;

 private:
  std::string url_;
  std::string itemText_;
};

class CPayFor : public CWebFrame {
 public:
  // url: payforUrl; orderText: the order as JSON (ANSI code page).
  CPayFor(std::string url, std::string orderText);

  const OrderRecord& Order() const { return order_; }

 protected:
  std::string_view GetWindowClassName() const override { return "PayForDlg"; }
  std::string GetSkinFile() override { return "PayForDlg.xml"; }
  // The page for a usable order (an id other than 0 and an order number);
  // otherwise the message and a close with 0, which ends the frame as soon as
  // its modal run starts.
  void LoadContent(CWkeWebkitUI& web) override;
  // "WkeEngine", "Orders" (a fresh copy of the order text), "WkeGlobal".
  void PublishObjects(CWkeWebkitUI& web, const wkeWChar* url) override;

 private:
  std::string url_;
  std::string orderText_;
  OrderRecord order_;
};

// Run the frames modally over `owner` with the application's payUrl / payforUrl;
// their result (1 paid). 0 without an application object.
int OpenPayFrame(HWND owner, std::string_view itemText);
int OpenPayForFrame(HWND owner, std::string_view orderText);

// The properties of "Sales" and "Orders", registered with the bridge by the frames.
const ScriptKindTable& SalesObjectTable();
const ScriptKindTable& PayForObjectTable();

// The frames' variant of "CloseFrame" (options): status 1 ends the frame with 1,
// status 2 closes the main window, anything else ends the frame with 0.
jsValue FrameCloseFrame(ScriptCall& call);

}  // namespace lanterna

// What the install step tells the user (message box texts and captions).
#pragma once

#include "client/platform/message_box.h"

namespace lanterna::install_text {

inline constexpr char kCaptionError[] = "错误";
inline constexpr char kCaptionNoZip[] = "错误代码：03";
inline constexpr char kCaptionBadZip[] = "错误代码：01";
inline constexpr char kCaptionFileMissing[] = "错误代码：02";

inline constexpr char kDataLoadFailed[] = "数据加载失败，文件可能被破坏，请重新下载使用！";
inline constexpr char kResourceBroken[] = "无法获取资源文件，文件已损坏，请重新下载使用！";
inline constexpr char kComponentFailed[] = "zu组件安装失败，请重新下载安装！";
inline constexpr char kUpgradeFailed[] = "文件升级失败，请关闭已打开的程序后再次尝试！";
inline constexpr char kStartFailed[] = "启动软件时发生错误，请通过公众号联系客服！";

// Install messages are boxes without owner, with OK and the question-mark icon.
inline void Show(const char* text, const char* caption) {
  ShowSystemMessageBox(text, caption, MessageBoxIcon::kQuestion);
}

}  // namespace lanterna::install_text

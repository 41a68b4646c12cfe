// The download list's texts and number formats, and the check every file name
// from the service passes before the client builds a path from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "client/platform/text.h"

namespace lanterna {

// A name the file is saved under inside the download folder. Refused: empty,
// absolute, "/" or "\" anywhere, ".." anywhere, "." alone, control characters
// (below 0x20 and 0x7F), and anything that is not valid UTF-16.
bool IsSafeFileName(WideStringView name);
bool IsSafeFileName(std::string_view utf8);

// "%0.2fMB" of the total size divided by 1048576 (single precision).
std::string FormatSizeText(int64_t bytes);
// "%0.2fMB/s" of the speed divided by 1048576 (single precision).
std::string FormatSpeedText(int32_t bytesPerSecond);
// progress x 100 cut to an unsigned value (0 to 100; out-of-range input is clamped).
unsigned ProgressValue(float progress);

// The engine's failure code as the user reads it ("未知错误" for codes without a text).
const char* FailureText(int32_t code);

// The texts the list shows.
inline constexpr char kReadyText[] = "准备就绪";
inline constexpr char kZeroSpeedText[] = "0 KB/s";
inline constexpr char kPausedText[] = "已暂停";
inline constexpr char kCompletedText[] = "已完成";
inline constexpr char kStartingText[] = "正在启动任务";
inline constexpr char kStoppingText[] = "正在停止任务";
inline constexpr char kUnknownStateText[] = "未知状态";
inline constexpr uint32_t kCompletedColour = 0xFFFFCE47;
inline constexpr char kAlreadyDownloadedText[] = " 已经下载过，点击“确定”将打开下载目录查看！";
inline constexpr char kFailedText[] = " 下载失败，请联系客服处理！\r\n错误原因：";
inline constexpr char kBadFileNameText[] = " 文件名无效，无法下载，请联系客服处理！";

}  // namespace lanterna

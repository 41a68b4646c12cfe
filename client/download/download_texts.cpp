/*
 * Formats the download list's texts and checks file names before any path is built from them. The
 * name check runs on UTF-16 text, and the UTF-8 overload converts to UTF-16 before running the
 * same check. Sizes and speeds are shown in MiB with two decimals, progress is clamped to a 0 to
 * 100 value, and engine failure codes map to fixed texts.
 */
#include "client/download/download_texts.h"

#include <cstdio>

namespace lanterna {

// Finding ".." anywhere also refuses harmless names such as "a..b". A lone "." is refused, while
// names like "a.b.c" pass.
bool IsSafeFileName(WideStringView name) {
  if (name.empty() || name == u"." || name.find(u"..") != WideStringView::npos)
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\')
      return false;
    // A high surrogate passes only when a low surrogate follows it, and both units are skipped
    // together. A low surrogate reached on its own is refused.
    if (c >= 0xD800 && c <= 0xDBFF) {  // a high surrogate needs its low one
      if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)
        return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// The text is converted to UTF-16 and back, and the result must equal the input. Bytes that are
// not valid UTF-8, such as "bad\xff", cannot round-trip and are refused.
bool IsSafeFileName(std::string_view utf8) {
  const WideString wide = Utf8ToWide(utf8);
  // Text that does not convert completely is refused too.
  return !wide.empty() && WideToUtf8(wide) == utf8 && IsSafeFileName(WideStringView(wide));
}

std::string FormatSizeText(int64_t bytes) {
  char text[64];
  // The division is done in float: 1572864 / 1048576 gives 1.5, shown as "1.50MB".
  const float mb = static_cast<float>(bytes) / 1048576.0f;
  std::snprintf(text, sizeof text, "%0.2fMB", static_cast<double>(mb));
  return text;
}

std::string FormatSpeedText(int32_t bytesPerSecond) {
  char text[64];
  const float mb = static_cast<float>(bytesPerSecond) / 1048576.0f;
  std::snprintf(text, sizeof text, "%0.2fMB/s", static_cast<double>(mb));
  return text;
}

// NaN fails the "> 0" test and so gives 0. The cast cuts the fraction rather than rounding it:
// 0.999 becomes 99.9, which gives 99.
unsigned ProgressValue(float progress) {
  const float percent = progress * 100.0f;
  if (!(percent > 0.0f))  // also NaN
    return 0;
  if (percent >= 100.0f)
    return 100;
  return static_cast<unsigned>(percent);
}

// Any code without a case, including 0 and negative codes, falls to the default text.
const char* FailureText(int32_t code) {
  switch (code) {
    case 1:
      return "创建文件失败";
    case 2:
      return "写文件失败";
    case 3:
      return "读文件失败";
    case 4:
      return "重命名失败";
    case 5:
      return "文件片校验失败";
    case 6:
      return "文件全文校验失败";
    case 7:
      return "删除文件失败失败";
    case 16:
      return "无效的DOWN地址";
    case 32:
      return "代理类型未知";
    case 33:
      return "代理认证失败";
    case 48:
      return "http下载中无ip可用";
    case 64:
      return "任务超时";
    case 65:
      return "任务取消";
    case 66:
      return "MINITP崩溃";
    case 67:
      return "TaskId 非法";
    default:
      return "未知错误";
  }
}

}  // namespace lanterna

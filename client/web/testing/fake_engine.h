// A stand-in for the web engine, filled into a CWkeWrapper's slots: records what
// a control asks of it and lets a test play the engine's callbacks.
#pragma once

#include <string>
#include <vector>

#include "client/web/wke_wrapper.h"

namespace lanterna::webtest {

struct FakeEngine {
  std::vector<std::string> calls;  // "name args..." in order
  int nextView = 1;
  std::u16string lastLoad;
  int width = 0;  // the view's size as last resized
  int height = 0;
  // Callbacks the control registered (the last view's).
  wkeNavigationCallback navigation = nullptr;
  wkeLoadingFinishCallback finish = nullptr;
  wkeURLChangedCallback url = nullptr;
  void* param = nullptr;
  jsNativeFunction boundCallNative = nullptr;
  uint32_t paintColor = 0xFFFF0000;  // what wkePaint2 writes (premultiplied BGRA)
  // The calling page, as the fake bridge reports it.
  std::string callerUrl;
  bool callerMain = true;
  std::vector<std::u16string> args;
  wkeWebView callerView = nullptr;
  std::u16string returned;  // text of the last jsStringW

  CWkeWrapper wrapper;
  FakeEngine();
  ~FakeEngine();
};

// The fake engine strings: a wkeString is the address of a std::u16string.
inline wkeString FakeString(std::u16string& s) {
  return reinterpret_cast<wkeString>(&s);
}

}  // namespace lanterna::webtest

// Stand-in engine modules for the binding's tests: every name of the list as a
// function answering 0; the build hides one or two of them from the exports.
#include "client/web/wke_function_list.h"

#define LANTERNA_STUB(name)                                      \
  extern "C" __attribute__((visibility("default"))) int name() { \
    return 0;                                                    \
  }
LANTERNA_WKE_FUNCTIONS(LANTERNA_STUB)

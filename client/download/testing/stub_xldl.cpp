// Stand-in engine modules for the binding's tests. Built twice: with a few names
// only, and with every name but an XL_Init that refuses to start.
#define STUB(name)                                               \
  extern "C" __attribute__((visibility("default"))) int name() { \
    return 0;                                                    \
  }

#ifdef XLDL_STUB_ALL_NAMES
STUB(XL_Init)
STUB(XL_UnInit)
STUB(XL_CreateTask)
STUB(XL_DeleteTask)
STUB(XL_StartTask)
STUB(XL_StopTask)
STUB(XL_ForceStopTask)
STUB(XL_QueryTaskInfo)
STUB(XL_QueryTaskInfoEx)
STUB(XL_DelTempFile)
STUB(XL_SetSpeedLimit)
STUB(XL_SetUploadSpeedLimit)
STUB(XL_SetProxy)
STUB(XL_SetUserAgent)
STUB(XL_ParseThunderPrivateUrl)
STUB(XL_GetFileSizeWithUrl)
STUB(XL_SetFileIdAndSize)
STUB(XL_SetAdditionInfo)
STUB(XL_CreateTaskByURL)
STUB(XL_CreateTaskByThunder)
STUB(XL_CreateBTTaskByThunder)
#else
STUB(XL_Init)
STUB(XL_UnInit)
STUB(XL_CreateTask)
#endif

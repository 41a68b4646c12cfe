/* C interface of the download engine module Thunder/xldl.so.
 *
 * Records are little-endian and byte-packed; texts are UTF-16 (char16_t),
 * NUL-terminated, in fixed arrays. Boolean results are 32-bit integers
 * (0 false, nonzero true). A task handle is a pointer-sized value; 0 is no task.
 * The module and the client's binding both include this header. */
#ifndef LANTERNA_ENGINES_DOWNLOAD_XLDL_API_H_
#define LANTERNA_ENGINES_DOWNLOAD_XLDL_API_H_

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uintptr_t EngineTaskHandle;
typedef int32_t EngineBool;

/* Task states. */
enum EngineTaskState {
  kEngineTaskFailed = 1,
  kEngineTaskPaused = 2,
  kEngineTaskDownloading = 3,
  kEngineTaskCompleted = 4,
  kEngineTaskStarting = 5,
  kEngineTaskStopping = 6
};

/* Failure codes, meaningful in state kEngineTaskFailed. */
enum EngineFailureCode {
  kEngineFailNone = 0,
  kEngineFailCreateFile = 1,
  kEngineFailWriteFile = 2,
  kEngineFailReadFile = 3,
  kEngineFailRename = 4,
  kEngineFailPieceCheck = 5,
  kEngineFailFileCheck = 6,
  kEngineFailDeleteFile = 7,
  kEngineFailInvalidAddress = 16,
  kEngineFailProxyType = 32,
  kEngineFailProxyAuth = 33,
  kEngineFailNoAddress = 48,
  kEngineFailTimeout = 64,
  kEngineFailCancelled = 65,
  kEngineFailEngineCrashed = 66,
  kEngineFailBadTaskId = 67
};

#pragma pack(push, 1)

/* What a task is created from (26564 bytes). A fresh record is all zero except
 * retries = 5 and reserved5 = 1. */
typedef struct EngineTaskParam {
  int32_t reserved0;          /* 0 */
  char16_t url[2084];         /* download address */
  char16_t refUrl[2084];      /* referrer */
  char16_t cookies[4096];     /* empty */
  char16_t fileName[260];     /* name inside saveFolder, no folder part */
  char16_t reserved1[260];    /* empty */
  char16_t saveFolder[260];   /* where the file is written */
  int32_t reserved2;          /* 0 */
  int32_t reserved3;          /* 0 */
  char16_t user[64];          /* empty */
  char16_t password[64];      /* empty */
  int32_t reserved4;          /* 0 */
  int32_t retries;            /* network retries before the task fails; the client gives 5 */
  int32_t reserved5;          /* 0 */
  int32_t reserved6;          /* 1 */
  uint32_t reserved7[2048];   /* 0 */
} EngineTaskParam;

/* What XL_QueryTaskInfoEx reports (1429 bytes). */
typedef struct EngineTaskInfo {
  int32_t state;              /* EngineTaskState */
  int32_t failCode;           /* EngineFailureCode, in state 1 */
  char16_t fileName[260];
  char16_t saveFolder[260];
  int64_t totalSize;          /* bytes; 0 while unknown */
  int64_t downloadedSize;     /* bytes on disk */
  float progress;             /* 0 to 1 */
  int32_t retryCount;         /* retries made by the current run */
  int32_t httpStatus;         /* last HTTP status seen, 0 before any */
  int64_t resumedFrom;        /* offset the current run continued from, 0 = from the start */
  uint8_t reserved0[68];
  int32_t speed;              /* bytes per second, moving average */
  uint8_t reserved1[273];
} EngineTaskInfo;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(EngineTaskParam) == 26564, "EngineTaskParam layout");
static_assert(offsetof(EngineTaskParam, url) == 4, "EngineTaskParam layout");
static_assert(offsetof(EngineTaskParam, refUrl) == 4172, "EngineTaskParam layout");
static_assert(offsetof(EngineTaskParam, cookies) == 8340, "EngineTaskParam layout");
static_assert(offsetof(EngineTaskParam, fileName) == 16532, "EngineTaskParam layout");
static_assert(offsetof(EngineTaskParam, reserved1) == 17052, "EngineTaskParam layout");
static_assert(offsetof(EngineTaskParam, saveFolder) == 17572, "EngineTaskParam layout");
static_assert(offsetof(EngineTaskParam, reserved2) == 18092, "EngineTaskParam layout");
static_assert(offsetof(EngineTaskParam, reserved3) == 18096, "EngineTaskParam layout");
static_assert(offsetof(EngineTaskParam, user) == 18100, "EngineTaskParam layout");
static_assert(offsetof(EngineTaskParam, password) == 18228, "EngineTaskParam layout");
static_assert(offsetof(EngineTaskParam, reserved4) == 18356, "EngineTaskParam layout");
static_assert(offsetof(EngineTaskParam, retries) == 18360, "EngineTaskParam layout");
static_assert(offsetof(EngineTaskParam, reserved5) == 18364, "EngineTaskParam layout");
static_assert(offsetof(EngineTaskParam, reserved6) == 18368, "EngineTaskParam layout");
static_assert(offsetof(EngineTaskParam, reserved7) == 18372, "EngineTaskParam layout");
static_assert(sizeof(EngineTaskInfo) == 1429, "EngineTaskInfo layout");
static_assert(offsetof(EngineTaskInfo, failCode) == 4, "EngineTaskInfo layout");
static_assert(offsetof(EngineTaskInfo, fileName) == 8, "EngineTaskInfo layout");
static_assert(offsetof(EngineTaskInfo, totalSize) == 1048, "EngineTaskInfo layout");
static_assert(offsetof(EngineTaskInfo, progress) == 1064, "EngineTaskInfo layout");
static_assert(offsetof(EngineTaskInfo, resumedFrom) == 1076, "EngineTaskInfo layout");
static_assert(offsetof(EngineTaskInfo, speed) == 1152, "EngineTaskInfo layout");
#endif

/* The 21 entry points, in the order the binding resolves them. */
typedef EngineBool (*XL_Init_t)(void);
typedef EngineBool (*XL_UnInit_t)(void);
typedef EngineTaskHandle (*XL_CreateTask_t)(const EngineTaskParam* param);
typedef EngineBool (*XL_DeleteTask_t)(EngineTaskHandle task);
typedef EngineBool (*XL_StartTask_t)(EngineTaskHandle task);
typedef EngineBool (*XL_StopTask_t)(EngineTaskHandle task);
typedef EngineBool (*XL_ForceStopTask_t)(EngineTaskHandle task);
typedef EngineBool (*XL_QueryTaskInfo_t)(EngineTaskHandle task, EngineTaskInfo* info);
typedef EngineBool (*XL_QueryTaskInfoEx_t)(EngineTaskHandle task, EngineTaskInfo* info);
typedef EngineBool (*XL_DelTempFile_t)(const EngineTaskParam* param);
/* Download limit in KiB/s over all tasks; 0 or less = unlimited. */
typedef void (*XL_SetSpeedLimit_t)(int32_t kibPerSecond);
/* The engine uploads nothing; accepted and ignored. */
typedef void (*XL_SetUploadSpeedLimit_t)(int32_t tcpKibPerSecond, int32_t otherKibPerSecond);
/* Proxy address as libcurl reads it ("http://host:port", "socks5://host:port");
 * empty or NULL = direct. */
typedef EngineBool (*XL_SetProxy_t)(const char16_t* proxy);
typedef void (*XL_SetUserAgent_t)(const char16_t* userAgent);
/* Private link formats are not supported: always 0. */
typedef EngineBool (*XL_ParseThunderPrivateUrl_t)(const char16_t* privateUrl, char16_t* url,
                                                  int32_t urlChars);
/* Asks the server for the length (blocking, bounded by the time-outs). */
typedef EngineBool (*XL_GetFileSizeWithUrl_t)(const char16_t* url, int64_t* size);
/* The size the file must have on completion; a different size fails the task with code 6. */
typedef EngineBool (*XL_SetFileIdAndSize_t)(EngineTaskHandle task, const char16_t* fileId,
                                            int64_t size);
/* One extra request header "Name: value" for the task (no line breaks). */
typedef EngineBool (*XL_SetAdditionInfo_t)(EngineTaskHandle task, const char16_t* header);
typedef EngineTaskHandle (*XL_CreateTaskByURL_t)(const char16_t* url, const char16_t* saveFolder,
                                                 const char16_t* fileName, EngineBool resume);
/* Private links and torrents are not supported: always 0. */
typedef EngineTaskHandle (*XL_CreateTaskByThunder_t)(const char16_t* privateUrl,
                                                     const char16_t* saveFolder,
                                                     const char16_t* fileName);
typedef EngineTaskHandle (*XL_CreateBTTaskByThunder_t)(const char16_t* privateUrl,
                                                       const char16_t* saveFolder);

/* The entry points themselves, for code that links the module directly (tests);
 * the client resolves them at run time through the types above. */
#ifdef LANTERNA_XLDL_BUILDING
#define LANTERNA_XLDL_EXPORT __attribute__((visibility("default")))
#else
#define LANTERNA_XLDL_EXPORT
#endif
LANTERNA_XLDL_EXPORT EngineBool XL_Init(void);
LANTERNA_XLDL_EXPORT EngineBool XL_UnInit(void);
LANTERNA_XLDL_EXPORT EngineTaskHandle XL_CreateTask(const EngineTaskParam* param);
LANTERNA_XLDL_EXPORT EngineBool XL_DeleteTask(EngineTaskHandle task);
LANTERNA_XLDL_EXPORT EngineBool XL_StartTask(EngineTaskHandle task);
LANTERNA_XLDL_EXPORT EngineBool XL_StopTask(EngineTaskHandle task);
LANTERNA_XLDL_EXPORT EngineBool XL_ForceStopTask(EngineTaskHandle task);
LANTERNA_XLDL_EXPORT EngineBool XL_QueryTaskInfo(EngineTaskHandle task, EngineTaskInfo* info);
LANTERNA_XLDL_EXPORT EngineBool XL_QueryTaskInfoEx(EngineTaskHandle task, EngineTaskInfo* info);
LANTERNA_XLDL_EXPORT EngineBool XL_DelTempFile(const EngineTaskParam* param);
LANTERNA_XLDL_EXPORT void XL_SetSpeedLimit(int32_t kibPerSecond);
LANTERNA_XLDL_EXPORT void XL_SetUploadSpeedLimit(int32_t tcpKibPerSecond,
                                                 int32_t otherKibPerSecond);
LANTERNA_XLDL_EXPORT EngineBool XL_SetProxy(const char16_t* proxy);
LANTERNA_XLDL_EXPORT void XL_SetUserAgent(const char16_t* userAgent);
LANTERNA_XLDL_EXPORT EngineBool XL_ParseThunderPrivateUrl(const char16_t* privateUrl,
                                                          char16_t* url, int32_t urlChars);
LANTERNA_XLDL_EXPORT EngineBool XL_GetFileSizeWithUrl(const char16_t* url, int64_t* size);
LANTERNA_XLDL_EXPORT EngineBool XL_SetFileIdAndSize(EngineTaskHandle task,
                                                    const char16_t* fileId, int64_t size);
LANTERNA_XLDL_EXPORT EngineBool XL_SetAdditionInfo(EngineTaskHandle task,
                                                   const char16_t* header);
LANTERNA_XLDL_EXPORT EngineTaskHandle XL_CreateTaskByURL(const char16_t* url,
                                                         const char16_t* saveFolder,
                                                         const char16_t* fileName,
                                                         EngineBool resume);
LANTERNA_XLDL_EXPORT EngineTaskHandle XL_CreateTaskByThunder(const char16_t* privateUrl,
                                                             const char16_t* saveFolder,
                                                             const char16_t* fileName);
LANTERNA_XLDL_EXPORT EngineTaskHandle XL_CreateBTTaskByThunder(const char16_t* privateUrl,
                                                               const char16_t* saveFolder);

#ifdef __cplusplus
}
#endif

#endif /* LANTERNA_ENGINES_DOWNLOAD_XLDL_API_H_ */

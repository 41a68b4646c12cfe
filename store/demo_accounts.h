// Accounts and orders the demo store seeds into a fresh database. Tests and the
// README refer to them by these names.
#pragma once

namespace lanterna {

// A member (status 1) with paid orders holding ordinary files and a net-disk share,
// and one unpaid order.
inline constexpr const char* kDemoMemberOpenid = "oLnT3demoMember0001";
// A signed-up user without membership and one paid order.
inline constexpr const char* kDemoBasicOpenid = "oLnT3demoBasic00002";
// A signed-up user without any order.
inline constexpr const char* kDemoEmptyOpenid = "oLnT3demoEmpty00003";

// Orders of the member: downloadable files, a net-disk share plus a file, unpaid.
inline constexpr const char* kDemoFilesOrderSn = "LT20261101093015001";
inline constexpr const char* kDemoNetDiskOrderSn = "LT20261105201244002";
inline constexpr const char* kDemoUnpaidOrderSn = "LT20261210181502003";
// The paid order of the basic user.
inline constexpr const char* kDemoBasicOrderSn = "LT20261120120000004";

}  // namespace lanterna

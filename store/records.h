// Rows of the demo store's database, shaped like the records the client reads.
#pragma once

#include <string>
#include <vector>

namespace lanterna::store {

// Membership: status 1 = active member, 0 = none; type 1 month, 2 quarter, 3 year, 4 lifetime.
struct Member {
  int status = 0;
  std::string name;
  int type = 0;
  int dltotal = 0;  // downloads started
  int total = 0;    // downloads allowed
  std::string expireAt;
};

struct Account {
  std::string openid;
  std::string login;
  std::string nickname;
  Member member;
};

// file_type 0: a file on this store's file host; 1: a net-disk share (link + code).
struct OrderFileRow {
  int fileType = 0;
  std::string name;       // shown to the user
  std::string file;       // saved under this name; also the file host's name
  long long size = 0;     // bytes served by the file host
  std::string shareCode;  // net-disk share: the link's last segment
  std::string actCode;    // net-disk share: activation code
};

// status 0 unpaid, 1 paid; type 1 game, 2 membership.
struct OrderRow {
  long long id = 0;
  std::string openid;
  std::string title;
  std::string payAt;
  int type = 0;
  std::string orderSn;
  int status = 0;
  std::string payby;
  double price = 0;
  std::string createAt;
  std::vector<OrderFileRow> files;
};

struct VipPlanRow {
  int id = 0;
  int type = 0;
  std::string name;
  std::string top;
  std::string desc;
  double price = 0;
  double original = 0;
  int choice = 0;
};

struct StoreItemRow {
  int id = 0;
  std::string name;
  std::string size;
  int type = 0;
  double price = 0;
  double discount = 0;
  double original = 0;
  std::vector<std::string> meta;
  int order = 0;
  std::vector<std::string> tags;
  std::string group;
  std::string desc;
  std::string top;
};

}  // namespace lanterna::store

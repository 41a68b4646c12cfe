// The demo store's SQLite database: devices, accounts with membership, orders
// with their files, the catalogue and membership plans. One connection, used
// under a lock; every statement is prepared with bound parameters.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/records.h"

struct sqlite3;

namespace lanterna::store {

class Database {
 public:
  // Opens (creating and seeding when new) "<dataDir>/store.db". Throws on failure.
  explicit Database(const std::filesystem::path& dataDir);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Records a device (first seen kept, last seen updated); returns whether it is blocked.
  bool TouchDevice(const std::string& hwid, const std::string& channel);
  void SetDeviceBlocked(const std::string& hwid, bool blocked);

  std::optional<Account> FindAccount(const std::string& openid);
  // The account whose login and password match; nullopt otherwise.
  std::optional<Account> CheckLogin(const std::string& login, const std::string& password);
  std::vector<OrderRow> OrdersOf(const std::string& openid);
  std::optional<OrderRow> FindOrder(const std::string& orderSn);
  // Notes a download start and counts it against the account.
  void RecordDownload(const OrderRow& order, const std::string& channel);

  // The demo payment (no money moves). kPaid fills *order with the paid order.
  enum class PayOutcome { kPaid, kNoSuchOrder, kAlreadyPaid, kNoSuchItem };
  // Marks the account's unpaid order paid; someone else's order counts as unknown.
  PayOutcome PayOrder(const std::string& openid, const std::string& orderSn,
                      const std::string& payby, OrderRow* order);
  // Buys a catalogue entry (type 1, a game) or a membership plan (type 2) as a new
  // paid order. A game the account has an unpaid order for pays that order; a
  // game it already paid for is kAlreadyPaid. A plan makes the account a member.
  PayOutcome Buy(const std::string& openid, int type, int id, const std::string& payby,
                 OrderRow* order);

  std::vector<VipPlanRow> VipPlans();
  std::vector<StoreItemRow> StoreItems();

  // A file-host file of a paid order (file_type 0); nullopt when there is none.
  std::optional<OrderFileRow> FindServedFile(const std::string& orderSn, const std::string& file);
  // Link and code of a net-disk share; nullopt when unknown.
  std::optional<OrderFileRow> FindShare(const std::string& shareCode);

  // Runs a batch of schema/seed SQL (no outside input).
  void ExecScript(const char* sql);
  sqlite3* Handle() { return db_; }

 private:
  std::vector<OrderFileRow> FilesOf(long long orderId);
  std::optional<OrderRow> FindOrderLocked(const std::string& orderSn);
  // Under the lock, inside a transaction: marks the order paid, gives a game
  // order without files its installer, applies a membership order.
  void MarkPaidLocked(OrderRow& order, const std::string& payby);
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

// Fills a new database with the demo catalogue, plans, accounts and orders.
void SeedDemoData(Database& db);
// Salted PBKDF2-SHA256 of a password, as "salt-hex$hash-hex".
std::string HashPassword(const std::string& password, const std::string& saltHex);
bool CheckPassword(const std::string& password, const std::string& stored);

}  // namespace lanterna::store

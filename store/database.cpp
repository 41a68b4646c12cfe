#include "store/database.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <sstream>
#include <stdexcept>

#include "store/sql_statement.h"

namespace lanterna::store {
namespace {

constexpr char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS devices (
  hwid TEXT PRIMARY KEY,
  channel TEXT NOT NULL,
  first_seen TEXT NOT NULL,
  last_seen TEXT NOT NULL,
  blocked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS accounts (
  openid TEXT PRIMARY KEY,
  login TEXT UNIQUE NOT NULL,
  password TEXT NOT NULL,
  nickname TEXT NOT NULL,
  member_status INTEGER NOT NULL,
  member_name TEXT NOT NULL,
  member_type INTEGER NOT NULL,
  dltotal INTEGER NOT NULL,
  total INTEGER NOT NULL,
  expire_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS orders (
  id INTEGER PRIMARY KEY,
  openid TEXT NOT NULL REFERENCES accounts(openid),
  title TEXT NOT NULL,
  pay_at TEXT NOT NULL,
  type INTEGER NOT NULL,
  order_sn TEXT UNIQUE NOT NULL,
  status INTEGER NOT NULL,
  payby TEXT NOT NULL,
  price REAL NOT NULL,
  create_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS order_files (
  order_id INTEGER NOT NULL REFERENCES orders(id),
  position INTEGER NOT NULL,
  file_type INTEGER NOT NULL,
  name TEXT NOT NULL,
  file TEXT NOT NULL,
  size INTEGER NOT NULL,
  share_code TEXT NOT NULL,
  act_code TEXT NOT NULL,
  PRIMARY KEY (order_id, position)
);
CREATE TABLE IF NOT EXISTS downloads (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL,
  channel TEXT NOT NULL,
  started_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS vip_plans (
  id INTEGER PRIMARY KEY,
  type INTEGER NOT NULL,
  name TEXT NOT NULL,
  top TEXT NOT NULL,
  description TEXT NOT NULL,
  price REAL NOT NULL,
  original REAL NOT NULL,
  choice INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS store_items (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  size TEXT NOT NULL,
  type INTEGER NOT NULL,
  price REAL NOT NULL,
  discount REAL NOT NULL,
  original REAL NOT NULL,
  meta TEXT NOT NULL,
  sort_order INTEGER NOT NULL,
  tags TEXT NOT NULL,
  grp TEXT NOT NULL,
  description TEXT NOT NULL,
  top TEXT NOT NULL
);
)sql";

std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty())
      lines.push_back(line);
  }
  return lines;
}

std::string ToHex(const unsigned char* bytes, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

constexpr char kAccountColumns[] =
    "openid, login, nickname, member_status, member_name, member_type, dltotal, total, expire_at";

Account ReadAccount(const Statement& s) {
  Account a;
  a.openid = s.Text(0);
  a.login = s.Text(1);
  a.nickname = s.Text(2);
  a.member.status = static_cast<int>(s.Int(3));
  a.member.name = s.Text(4);
  a.member.type = static_cast<int>(s.Int(5));
  a.member.dltotal = static_cast<int>(s.Int(6));
  a.member.total = static_cast<int>(s.Int(7));
  a.member.expireAt = s.Text(8);
  return a;
}

constexpr char kOrderColumns[] =
    "id, openid, title, pay_at, type, order_sn, status, payby, price, create_at";

OrderRow ReadOrder(const Statement& s) {
  OrderRow o;
  o.id = s.Int(0);
  o.openid = s.Text(1);
  o.title = s.Text(2);
  o.payAt = s.Text(3);
  o.type = static_cast<int>(s.Int(4));
  o.orderSn = s.Text(5);
  o.status = static_cast<int>(s.Int(6));
  o.payby = s.Text(7);
  o.price = s.Real(8);
  o.createAt = s.Text(9);
  return o;
}

constexpr char kFileColumns[] = "file_type, name, file, size, share_code, act_code";

OrderFileRow ReadFile(const Statement& s) {
  OrderFileRow f;
  f.fileType = static_cast<int>(s.Int(0));
  f.name = s.Text(1);
  f.file = s.Text(2);
  f.size = s.Int(3);
  f.shareCode = s.Text(4);
  f.actCode = s.Text(5);
  return f;
}

}  // namespace

std::string HashPassword(const std::string& password, const std::string& saltHex) {
  unsigned char hash[32];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(saltHex.data()),
                        static_cast<int>(saltHex.size()), 10000, EVP_sha256(), sizeof hash,
                        hash) != 1) {
    throw std::runtime_error("password hashing failed");
  }
  return saltHex + "$" + ToHex(hash, sizeof hash);
}

bool CheckPassword(const std::string& password, const std::string& stored) {
  const auto dollar = stored.find('$');
  if (dollar == std::string::npos)
    return false;
  const std::string expected = HashPassword(password, stored.substr(0, dollar));
  // Constant-time comparison of equal-length texts.
  if (expected.size() != stored.size())
    return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < expected.size(); ++i)
    diff |= expected[i] ^ stored[i];
  return diff == 0;
}

Database::Database(const std::filesystem::path& dataDir) {
  std::filesystem::create_directories(dataDir);
  const std::filesystem::path file = dataDir / "store.db";
  if (sqlite3_open_v2(file.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string error = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open " + file.string() + ": " + error);
  }
  sqlite3_busy_timeout(db_, 5000);
  ExecScript("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
  ExecScript(kSchema);
  Statement count(db_, "SELECT COUNT(*) FROM store_items");
  count.Step();
  if (count.Int(0) == 0) {
    ExecScript("BEGIN");
    SeedDemoData(*this);
    ExecScript("COMMIT");
  }
}

Database::~Database() {
  sqlite3_close(db_);
}

void Database::ExecScript(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string text = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + text);
  }
}

bool Database::TouchDevice(const std::string& hwid, const std::string& channel) {
  std::lock_guard lock(mutex_);
  const std::string now = Now();
  Statement upsert(db_,
                   "INSERT INTO devices (hwid, channel, first_seen, last_seen) VALUES (?1, ?2, ?3, "
                   "?3) ON CONFLICT(hwid) DO UPDATE SET channel = ?2, last_seen = ?3");
  upsert.Bind(1, hwid).Bind(2, channel).Bind(3, now).Run();
  Statement blocked(db_, "SELECT blocked FROM devices WHERE hwid = ?1");
  blocked.Bind(1, hwid);
  return blocked.Step() && blocked.Int(0) != 0;
}

void Database::SetDeviceBlocked(const std::string& hwid, bool blocked) {
  std::lock_guard lock(mutex_);
  const std::string now = Now();
  Statement upsert(db_,
                   "INSERT INTO devices (hwid, channel, first_seen, last_seen, blocked) VALUES "
                   "(?1, '', ?2, ?2, ?3) ON CONFLICT(hwid) DO UPDATE SET blocked = ?3");
  upsert.Bind(1, hwid).Bind(2, now).Bind(3, blocked ? 1 : 0).Run();
}

std::optional<Account> Database::FindAccount(const std::string& openid) {
  std::lock_guard lock(mutex_);
  Statement s(
      db_, (std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE openid = ?1").c_str());
  s.Bind(1, openid);
  if (!s.Step())
    return std::nullopt;
  return ReadAccount(s);
}

std::optional<Account> Database::CheckLogin(const std::string& login, const std::string& password) {
  std::string stored;
  std::optional<Account> account;
  {
    std::lock_guard lock(mutex_);
    Statement s(db_, (std::string("SELECT ") + kAccountColumns +
                      ", password FROM accounts WHERE login = ?1")
                         .c_str());
    s.Bind(1, login);
    if (!s.Step())
      return std::nullopt;
    account = ReadAccount(s);
    stored = s.Text(9);
  }
  if (!CheckPassword(password, stored))
    return std::nullopt;
  return account;
}

std::vector<OrderFileRow> Database::FilesOf(long long orderId) {
  Statement s(db_, (std::string("SELECT ") + kFileColumns +
                    " FROM order_files WHERE order_id = ?1 ORDER BY position")
                       .c_str());
  s.Bind(1, orderId);
  std::vector<OrderFileRow> files;
  while (s.Step())
    files.push_back(ReadFile(s));
  return files;
}

std::vector<OrderRow> Database::OrdersOf(const std::string& openid) {
  std::lock_guard lock(mutex_);
  Statement s(db_, (std::string("SELECT ") + kOrderColumns +
                    " FROM orders WHERE openid = ?1 ORDER BY create_at DESC, id DESC")
                       .c_str());
  s.Bind(1, openid);
  std::vector<OrderRow> orders;
  while (s.Step())
    orders.push_back(ReadOrder(s));
  for (auto& order : orders)
    order.files = FilesOf(order.id);
  return orders;
}

std::optional<OrderRow> Database::FindOrder(const std::string& orderSn) {
  std::lock_guard lock(mutex_);
  Statement s(
      db_, (std::string("SELECT ") + kOrderColumns + " FROM orders WHERE order_sn = ?1").c_str());
  s.Bind(1, orderSn);
  if (!s.Step())
    return std::nullopt;
  OrderRow order = ReadOrder(s);
  order.files = FilesOf(order.id);
  return order;
}

void Database::RecordDownload(const OrderRow& order, const std::string& channel) {
  std::lock_guard lock(mutex_);
  Statement insert(db_,
                   "INSERT INTO downloads (order_id, channel, started_at) VALUES (?1, ?2, ?3)");
  insert.Bind(1, order.id).Bind(2, channel).Bind(3, Now()).Run();
  Statement count(db_, "UPDATE accounts SET dltotal = dltotal + 1 WHERE openid = ?1");
  count.Bind(1, order.openid).Run();
}

std::vector<VipPlanRow> Database::VipPlans() {
  std::lock_guard lock(mutex_);
  Statement s(db_,
              "SELECT id, type, name, top, description, price, original, choice FROM vip_plans "
              "ORDER BY id");
  std::vector<VipPlanRow> plans;
  while (s.Step()) {
    plans.push_back({static_cast<int>(s.Int(0)), static_cast<int>(s.Int(1)), s.Text(2), s.Text(3),
                     s.Text(4), s.Real(5), s.Real(6), static_cast<int>(s.Int(7))});
  }
  return plans;
}

std::vector<StoreItemRow> Database::StoreItems() {
  std::lock_guard lock(mutex_);
  Statement s(db_,
              "SELECT id, name, size, type, price, discount, original, meta, sort_order, tags, "
              "grp, description, top FROM store_items ORDER BY sort_order, id");
  std::vector<StoreItemRow> items;
  while (s.Step()) {
    StoreItemRow item;
    item.id = static_cast<int>(s.Int(0));
    item.name = s.Text(1);
    item.size = s.Text(2);
    item.type = static_cast<int>(s.Int(3));
    item.price = s.Real(4);
    item.discount = s.Real(5);
    item.original = s.Real(6);
    item.meta = SplitLines(s.Text(7));
    item.order = static_cast<int>(s.Int(8));
    item.tags = SplitLines(s.Text(9));
    item.group = s.Text(10);
    item.desc = s.Text(11);
    item.top = s.Text(12);
    items.push_back(std::move(item));
  }
  return items;
}

std::optional<OrderFileRow> Database::FindServedFile(const std::string& orderSn,
                                                     const std::string& file) {
  std::lock_guard lock(mutex_);
  Statement s(db_, (std::string("SELECT ") + kFileColumns +
                    " FROM order_files JOIN orders ON orders.id = order_files.order_id WHERE "
                    "orders.order_sn = ?1 AND order_files.file = ?2 AND file_type = 0 AND "
                    "orders.status = 1")
                       .c_str());
  s.Bind(1, orderSn).Bind(2, file);
  if (!s.Step())
    return std::nullopt;
  return ReadFile(s);
}

std::optional<OrderFileRow> Database::FindShare(const std::string& shareCode) {
  std::lock_guard lock(mutex_);
  Statement s(db_, (std::string("SELECT ") + kFileColumns +
                    " FROM order_files WHERE share_code = ?1 AND file_type = 1")
                       .c_str());
  s.Bind(1, shareCode);
  if (!s.Step())
    return std::nullopt;
  return ReadFile(s);
}

}  // namespace lanterna::store

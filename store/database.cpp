/*
 * Keeps the store's state in one SQLite file opened by the Database constructor, which creates the
 * tables from kSchema and seeds demo data when store_items is empty. Public methods take mutex_
 * and run prepared Statements with bound parameters, and the Read helpers turn a result row into
 * records by column position, relying on the column lists beside them. Payments go through
 * PayOrder or Buy, which hold the lock and a Transaction while FindOrderLocked and MarkPaidLocked
 * mark the order paid, give a game its installer file or extend a membership. Passwords are stored
 * as salt, a dollar sign and a hash, and are checked with a comparison that reads every byte.
 */
#include "store/database.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sstream>
#include <stdexcept>

#include "store/sql_statement.h"

namespace lanterna::store {
namespace {

// Every statement uses IF NOT EXISTS, so running the script on each open leaves an existing
// database and its rows untouched; order_files is keyed by (order_id, position), so an order holds
// at most one file per position.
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

// Declared ahead because Now uses it before its definition further down.
std::string FormatTime(std::time_t t);

// Local wall-clock time in FormatTime's text form, used for every timestamp this file stores.
std::string Now() {
  return FormatTime(std::time(nullptr));
}

// Splits newline-separated text into its non-empty lines: a text with line a, an empty line and
// line b gives {a, b}, and an empty text gives an empty vector.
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

// Two lowercase hex digits per byte, high nibble first: 0xAB becomes ab, so the 32 bytes of a hash
// give 64 characters.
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

// Column indexes follow kAccountColumns; a column added to that list must be read at the same
// position here, and CheckLogin reads the password at index 9, right after them.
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

// Indexes follow kOrderColumns; files is left empty here and callers fill it through FilesOf.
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

// Indexes follow kFileColumns, which every query feeding this helper selects first.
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

// Local time as YYYY-MM-DD HH:MM:SS; the fixed-width, zero-padded fields make these texts sort in
// time order, which ORDER BY create_at relies on.
std::string FormatTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// A membership bought now: from its end when it is still running, else from now.
std::string ExtendMembership(const Member& current, int planType) {
  if (planType == 4)
    return "2099-12-31 23:59:59";
  // Plan type 1 adds 30 days and type 2 adds 90; any other type apart from 4 adds 365.
  const int days = planType == 1 ? 30 : planType == 2 ? 90 : 365;
  const std::time_t now = std::time(nullptr);
  std::time_t from = now;
  std::tm tm{};
  // An unreadable expireAt, or a status other than 1, leaves the start at now.
  if (current.status == 1 && strptime(current.expireAt.c_str(), "%Y-%m-%d %H:%M:%S", &tm)) {
    // Lets mktime decide whether daylight saving applies to the parsed local time.
    tm.tm_isdst = -1;
    // An expiry already past counts from now: a 90-day plan with 10 days left ends 100 days from
    // now, while one whose membership ended last week ends 90 days from now.
    from = std::max(now, std::mktime(&tm));
  }
  return FormatTime(from + static_cast<std::time_t>(days) * 24 * 60 * 60);
}

// "星海远征 Starsea Expedition" -> "StarseaExpedition-setup.bin".
std::string InstallerName(const std::string& title) {
  const auto space = title.find(' ');
  std::string stem;
  // Only ASCII letters and digits after the first space are kept; a title without a space is used
  // whole, so Quest 2 gives Quest2-setup.bin, and a stem left empty falls back to Game.
  for (char c : space == std::string::npos ? title : title.substr(space + 1)) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      stem += c;
  }
  return (stem.empty() ? std::string("Game") : stem) + "-setup.bin";
}

// BEGIN IMMEDIATE .. COMMIT, rolled back when the scope is left by an exception.
class Transaction {
 public:
  // BEGIN IMMEDIATE takes SQLite's write lock at once, so the reads made inside the transaction
  // cannot be overtaken by another writer before the updates that depend on them.
  explicit Transaction(Database& db) : db_(db) { db_.ExecScript("BEGIN IMMEDIATE"); }
  // A transaction left uncommitted, by an early return as well as by an exception, is rolled back;
  // a failing ROLLBACK is swallowed because a destructor must not throw.
  ~Transaction() {
    if (!done_) {
      try {
        db_.ExecScript("ROLLBACK");
      } catch (...) {
      }
    }
  }
  // done_ is set only after COMMIT succeeds, so a COMMIT that throws still leads to a rollback in
  // the destructor.
  void Commit() {
    db_.ExecScript("COMMIT");
    done_ = true;
  }

 private:
  Database& db_;
  bool done_ = false;
};

}  // namespace

// PBKDF2-HMAC-SHA256 with 10000 iterations and a 32-byte result; the salt is the hex text's own
// bytes, not the bytes it spells, so checking must pass the same text.
std::string HashPassword(const std::string& password, const std::string& saltHex) {
  unsigned char hash[32];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(saltHex.data()),
                        static_cast<int>(saltHex.size()), 10000, EVP_sha256(), sizeof hash,
                        hash) != 1) {
    throw std::runtime_error("password hashing failed");
  }
  // The stored form is the salt text, a dollar sign, then 64 hex digits.
  return saltHex + "$" + ToHex(hash, sizeof hash);
}

bool CheckPassword(const std::string& password, const std::string& stored) {
  // The salt is everything before the first dollar sign; stored text without one matches no
  // password.
  const auto dollar = stored.find('$');
  if (dollar == std::string::npos)
    return false;
  const std::string expected = HashPassword(password, stored.substr(0, dollar));
  // Constant-time comparison of equal-length texts.
  if (expected.size() != stored.size())
    return false;
  // ORing every byte difference walks the whole text wherever the first mismatch is, so the time
  // taken does not show how much of the hash matched.
  unsigned char diff = 0;
  for (size_t i = 0; i < expected.size(); ++i)
    diff |= expected[i] ^ stored[i];
  return diff == 0;
}

Database::Database(const std::filesystem::path& dataDir) {
  std::filesystem::create_directories(dataDir);
  const std::filesystem::path file = dataDir / "store.db";
  // FULLMUTEX makes SQLite serialise use of the handle; mutex_ is still what keeps a method's
  // several statements together.
  if (sqlite3_open_v2(file.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // When sqlite3_open_v2 could not even allocate a handle, db_ stays null and there is no
    // message to read.
    const std::string error = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open " + file.string() + ": " + error);
  }
  // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  // WAL lets readers and a writer proceed together; foreign_keys is a per-connection setting, so
  // it is set on every open for the REFERENCES clauses to be enforced.
  ExecScript("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
  ExecScript(kSchema);
  Statement count(db_, "SELECT COUNT(*) FROM store_items");
  count.Step();
  // An empty catalogue marks a fresh database; seeding runs in one transaction so its many inserts
  // commit together.
  if (count.Int(0) == 0) {
    ExecScript("BEGIN");
    SeedDemoData(*this);
    ExecScript("COMMIT");
  }
}

Database::~Database() {
  sqlite3_close(db_);
}

// Runs each semicolon-separated statement in turn; the error text is allocated by SQLite and must
// be released with sqlite3_free before throwing.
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
  // ?3 fills both first_seen and last_seen for a new device; for a known one only channel and
  // last_seen change, so first_seen keeps the earliest visit.
  Statement upsert(db_,
                   "INSERT INTO devices (hwid, channel, first_seen, last_seen) VALUES (?1, ?2, ?3, "
                   "?3) ON CONFLICT(hwid) DO UPDATE SET channel = ?2, last_seen = ?3");
  upsert.Bind(1, hwid).Bind(2, channel).Bind(3, now).Run();
  Statement blocked(db_, "SELECT blocked FROM devices WHERE hwid = ?1");
  blocked.Bind(1, hwid);
  // The row exists after the upsert, so false here means the device is not blocked.
  return blocked.Step() && blocked.Int(0) != 0;
}

void Database::SetDeviceBlocked(const std::string& hwid, bool blocked) {
  std::lock_guard lock(mutex_);
  const std::string now = Now();
  // A device never seen gets an empty channel; for a known one only blocked changes, and last_seen
  // stays as it was.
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
    // The lock covers only the lookup; PBKDF2 runs after it is released, so other callers are not
    // held up by the hashing.
    std::lock_guard lock(mutex_);
    Statement s(db_, (std::string("SELECT ") + kAccountColumns +
                      ", password FROM accounts WHERE login = ?1")
                         .c_str());
    s.Bind(1, login);
    if (!s.Step())
      return std::nullopt;
    account = ReadAccount(s);
    // Index 9 is the password column appended after the nine account columns.
    stored = s.Text(9);
  }
  // An unknown login and a wrong password both give nullopt.
  if (!CheckPassword(password, stored))
    return std::nullopt;
  return account;
}

// Takes no lock of its own: OrdersOf and FindOrderLocked call it while mutex_ is held. Files come
// back in position order.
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
  // Newest first; id breaks ties between orders created in the same second.
  Statement s(db_, (std::string("SELECT ") + kOrderColumns +
                    " FROM orders WHERE openid = ?1 ORDER BY create_at DESC, id DESC")
                       .c_str());
  s.Bind(1, openid);
  std::vector<OrderRow> orders;
  while (s.Step())
    orders.push_back(ReadOrder(s));
  // Files are read only after the order query has stepped through all its rows.
  for (auto& order : orders)
    order.files = FilesOf(order.id);
  return orders;
}

std::optional<OrderRow> Database::FindOrder(const std::string& orderSn) {
  std::lock_guard lock(mutex_);
  return FindOrderLocked(orderSn);
}

// The caller must hold mutex_, as FindOrder, PayOrder and Buy do.
std::optional<OrderRow> Database::FindOrderLocked(const std::string& orderSn) {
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
  // Each recorded download adds one to the account's dltotal, whichever order it belongs to; an
  // unknown openid updates no row.
  Statement count(db_, "UPDATE accounts SET dltotal = dltotal + 1 WHERE openid = ?1");
  count.Bind(1, order.openid).Run();
}

void Database::MarkPaidLocked(OrderRow& order, const std::string& payby) {
  // Status 1 is paid, the value FindServedFile requires before a file is served.
  order.status = 1;
  order.payby = payby;
  order.payAt = Now();
  Statement paid(db_, "UPDATE orders SET status = 1, payby = ?2, pay_at = ?3 WHERE id = ?1");
  paid.Bind(1, order.id).Bind(2, order.payby).Bind(3, order.payAt).Run();
  // A game order with no files gets one installer at position 1 with file_type 0, so the file host
  // will serve it; its size is 4 MiB plus the order id, so order 7 gets 4194311 bytes, and its
  // display name starts with the title up to the first space, or the whole title when there is
  // none.
  if (order.type == 1 && order.files.empty()) {
    const auto space = order.title.find(' ');
    OrderFileRow installer{0,
                           order.title.substr(0, space) + " 安装包",
                           InstallerName(order.title),
                           4 * 1024 * 1024 + order.id,
                           "",
                           ""};
    Statement file(db_,
                   "INSERT INTO order_files (order_id, position, file_type, name, file, size, "
                   "share_code, act_code) VALUES (?1, 1, 0, ?2, ?3, ?4, '', '')");
    file.Bind(1, order.id).Bind(2, installer.name).Bind(3, installer.file).Bind(4, installer.size);
    file.Run();
    order.files.push_back(std::move(installer));
  }
  // A membership order names its plan by title; when the plan or the account is not found, the
  // order stays paid with no membership change.
  if (order.type == 2) {
    Statement plan(db_, "SELECT type FROM vip_plans WHERE name = ?1");
    plan.Bind(1, order.title);
    Statement account(
        db_,
        (std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE openid = ?1").c_str());
    account.Bind(1, order.openid);
    if (plan.Step() && account.Step()) {
      // The membership as it was before this update is what ExtendMembership extends from.
      const Member current = ReadAccount(account).member;
      const int planType = static_cast<int>(plan.Int(0));
      // total is raised to at least 999 but never lowered.
      Statement member(db_,
                       "UPDATE accounts SET member_status = 1, member_name = ?2, member_type = ?3, "
                       "total = MAX(total, 999), expire_at = ?4 WHERE openid = ?1");
      member.Bind(1, order.openid).Bind(2, order.title).Bind(3, planType);
      member.Bind(4, ExtendMembership(current, planType)).Run();
    }
  }
}

Database::PayOutcome Database::PayOrder(const std::string& openid, const std::string& orderSn,
                                        const std::string& payby, OrderRow* order) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*this);
  std::optional<OrderRow> found = FindOrderLocked(orderSn);
  // Another account's order gets the same answer as a missing one.
  if (!found || found->openid != openid)
    return PayOutcome::kNoSuchOrder;
  // Any non-zero status counts as already paid; returning here rolls the transaction back in its
  // destructor, and *order is written only for kPaid.
  if (found->status != 0)
    return PayOutcome::kAlreadyPaid;
  MarkPaidLocked(*found, payby);
  transaction.Commit();
  *order = std::move(*found);
  return PayOutcome::kPaid;
}

Database::PayOutcome Database::Buy(const std::string& openid, int type, int id,
                                   const std::string& payby, OrderRow* order) {
  std::lock_guard lock(mutex_);
  Transaction transaction(*this);
  // The table follows type; the query is prepared even for an unknown type, but the check below
  // stops before it is stepped.
  Statement entry(db_, type == 1 ? "SELECT name, price FROM store_items WHERE id = ?1"
                                 : "SELECT name, price FROM vip_plans WHERE id = ?1");
  entry.Bind(1, id);
  if ((type != 1 && type != 2) || !entry.Step())
    return PayOutcome::kNoSuchItem;
  const std::string title = entry.Text(0);
  const double price = entry.Real(1);
  if (type == 1) {
    // A game is bought once: an earlier order for it is paid or reported.
    Statement earlier(db_,
                      "SELECT order_sn FROM orders WHERE openid = ?1 AND type = 1 AND title = ?2 "
                      "ORDER BY status DESC, id LIMIT 1");
    earlier.Bind(1, openid).Bind(2, title);
    // ORDER BY status DESC picks a paid order first when one exists, otherwise the oldest unpaid
    // one, which is then paid instead of creating a second order.
    if (earlier.Step()) {
      std::optional<OrderRow> found = FindOrderLocked(earlier.Text(0));
      if (found && found->status != 0)
        return PayOutcome::kAlreadyPaid;
      if (found) {
        MarkPaidLocked(*found, payby);
        transaction.Commit();
        *order = std::move(*found);
        return PayOutcome::kPaid;
      }
    }
  }
  // Plans skip the earlier-order check, so each plan purchase makes a new order and extends the
  // membership again.
  Statement next(db_, "SELECT COALESCE(MAX(id), 0) + 1 FROM orders");
  next.Step();
  // The next id is the highest so far plus one, or 1 on an empty table; the write lock taken by
  // BEGIN IMMEDIATE keeps other connections from inserting in between.
  const long long nextId = next.Int(0);
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char sn[40];
  std::strftime(sn, sizeof sn, "LT%Y%m%d%H%M%S", &tm);
  OrderRow created;
  created.openid = openid;
  created.title = title;
  created.type = type;
  // The order number is LT, the local time to the second, then the id's last three digits with
  // leading zeros: id 7 gives 007 and id 1234 gives 234.
  created.orderSn = std::string(sn) + std::to_string(1000 + nextId % 1000).substr(1);
  created.price = price;
  created.createAt = FormatTime(now);
  // The row goes in unpaid, with empty pay_at and payby, and MarkPaidLocked pays it in the same
  // transaction, so other connections only ever see it paid.
  Statement insert(db_,
                   "INSERT INTO orders (id, openid, title, pay_at, type, order_sn, status, payby, "
                   "price, create_at) VALUES (?1, ?2, ?3, '', ?4, ?5, 0, '', ?6, ?7)");
  insert.Bind(1, nextId).Bind(2, openid).Bind(3, title).Bind(4, type).Bind(5, created.orderSn);
  insert.Bind(6, price).Bind(7, created.createAt).Run();
  created.id = nextId;
  MarkPaidLocked(created, payby);
  transaction.Commit();
  *order = std::move(created);
  return PayOutcome::kPaid;
}

std::vector<VipPlanRow> Database::VipPlans() {
  std::lock_guard lock(mutex_);
  Statement s(db_,
              "SELECT id, type, name, top, description, price, original, choice FROM vip_plans "
              "ORDER BY id");
  std::vector<VipPlanRow> plans;
  while (s.Step()) {
    // Values follow VipPlanRow's member order and match the selected columns one for one.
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
  // Items come in sort_order, then by id for equal values.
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
    // meta and tags are stored as newline-separated text and come back as lists without blank
    // lines.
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
  // Only file_type 0 files of paid orders match, found by order number and exact file name; an
  // unpaid order or a share row gives nullopt.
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
  // Matches the share code among file_type 1 rows only, whatever the order's status; the first
  // matching row is returned.
  Statement s(db_, (std::string("SELECT ") + kFileColumns +
                    " FROM order_files WHERE share_code = ?1 AND file_type = 1")
                       .c_str());
  s.Bind(1, shareCode);
  if (!s.Step())
    return std::nullopt;
  return ReadFile(s);
}

}  // namespace lanterna::store

// The demo store's seed: a small catalogue, membership plans, three accounts and
// their orders. Sizes of file-host files are kept small so that demo downloads
// finish quickly; the catalogue's sizes are the games' advertised sizes.
#include <openssl/rand.h>

#include <stdexcept>
#include <string>

#include "store/database.h"
#include "store/demo_accounts.h"
#include "store/sql_statement.h"

namespace lanterna::store {
namespace {

// 1 MiB in bytes; 8 * kMiB is 8388608.
constexpr long long kMiB = 1024 * 1024;
// The password of every demo account (documented in store/README.md).
constexpr char kDemoPassword[] = "lantern-demo";

struct ItemSeed {
  const char* name;
  const char* size;
  double price;
  double discount;
  double original;
  const char* meta;  // lines
  const char* tags;  // lines
  const char* group;
  const char* desc;
  const char* top;
};

// Rows are inserted in array order, and that position becomes sort_order 1 to 12; meta and tags
// are stored as the newline-joined text written here.
constexpr ItemSeed kItems[] = {
    {"星海远征 Starsea Expedition", "48.6 GB", 88.0, 0.8, 110.0, "动作\n太空\n开放世界",
     "中文配音\n支持手柄", "热门", "驾驶星舰穿越未知星域，与舰员一起揭开远古文明的秘密。", "推荐"},
    {"龙脊山脉 Dragonspine Ridge", "62.3 GB", 128.0, 0.9, 142.0, "角色扮演\n奇幻", "中文字幕\n单人",
     "热门", "在龙脊山脉的雪峰之间冒险，结识同伴，挑战古龙。", "新史诗"},
    {"赛博霓虹 Neon Circuit", "35.9 GB", 68.0, 0.85, 80.0, "竞速\n赛博朋克", "在线对战\n支持手柄",
     "新品", "霓虹都市的地下赛车联赛，改装你的悬浮车，夺下冠军。", "新品"},
    {"古墓迷踪 Tomb of Echoes", "22.4 GB", 49.0, 0.7, 70.0, "解谜\n冒险", "中文字幕", "经典",
     "深入被遗忘的陵墓，破解回声机关，寻找失落的王冠。", ""},
    {"极速狂飙 Redline Rush", "41.2 GB", 79.0, 1.0, 79.0, "竞速\n模拟", "多人\n方向盘支持", "热门",
     "上百辆授权赛车与二十条真实赛道，感受极限速度。", ""},
    {"幽灵庄园 Phantom Manor", "12.8 GB", 36.0, 0.6, 60.0, "恐怖\n冒险", "中文字幕\n单人", "经典",
     "独自走进午夜的庄园，每一扇门后都有一个秘密。", "特惠"},
    {"三国志·群雄 Warlords of Three Kingdoms", "18.5 GB", 98.0, 0.8, 122.5, "策略\n历史",
     "中文配音\n单人", "热门", "群雄并起的乱世，运筹帷幄，一统天下。", "推荐"},
    {"荒野求生 Wildland Survivor", "27.7 GB", 58.0, 0.75, 77.0, "生存\n开放世界", "合作\n多人",
     "新品", "在广袤的荒野中收集资源、建造营地，与朋友一起活下去。", ""},
    {"机甲风暴 Mech Tempest", "53.1 GB", 108.0, 0.9, 120.0, "射击\n机甲", "在线对战", "新品",
     "驾驶定制机甲，在风暴中的战场上争夺据点。", "新品"},
    {"像素农场 Pixel Farmstead", "1.6 GB", 29.9, 1.0, 29.9, "模拟\n休闲", "中文字幕\n合作", "经典",
     "种田、钓鱼、养动物，在像素小镇过上悠闲的生活。", ""},
    {"深海迷城 Abyssal City", "31.0 GB", 72.0, 0.8, 90.0, "冒险\n科幻", "中文字幕\n单人", "经典",
     "海底城市的灯光逐一熄灭，你必须在氧气耗尽前找到出口。", ""},
    {"武侠江湖 Jianghu Legends", "44.8 GB", 96.0, 0.85, 113.0, "动作\n武侠\n角色扮演",
     "中文配音\n多人", "热门", "拜师学艺，行走江湖，快意恩仇。", "推荐"},
};

struct PlanSeed {
  int type;
  const char* name;
  const char* top;
  const char* desc;
  double price;
  double original;
  int choice;
};

// The type values follow Member's codes, 1 month through 4 lifetime; only the yearly plan has
// choice set to 1.
constexpr PlanSeed kPlans[] = {
    {1, "月度会员", "", "30天内不限速下载全部游戏", 19.9, 30.0, 0},
    {2, "季度会员", "热销", "90天内不限速下载全部游戏", 49.9, 90.0, 0},
    {3, "年度会员", "超值", "365天内不限速下载全部游戏，专属客服", 129.0, 360.0, 1},
    {4, "永久会员", "限时", "永久不限速下载全部游戏，新游戏优先体验", 299.0, 598.0, 0},
};

// Turns 16 random bytes into 32 lowercase hex characters, high nibble first, so byte 0xA3 becomes
// "a3". A failure of RAND_bytes throws and stops the whole seed.
std::string RandomSalt() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1)
    throw std::runtime_error("salt generation failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string salt;
  for (unsigned char b : bytes) {
    salt += kHex[b >> 4];
    salt += kHex[b & 15];
  }
  return salt;
}

// Each account gets its own fresh salt, so the three accounts sharing one password still store
// different password values.
void AddAccount(sqlite3* db, const char* openid, const char* login, const char* nickname,
                const Member& m) {
  Statement s(db,
              "INSERT INTO accounts (openid, login, password, nickname, member_status, "
              "member_name, member_type, dltotal, total, expire_at) VALUES (?1, ?2, ?3, ?4, ?5, "
              "?6, ?7, ?8, ?9, ?10)");
  // The password column holds whatever HashPassword returns for the shared demo password and this
  // salt.
  s.Bind(1, openid).Bind(2, login).Bind(3, HashPassword(kDemoPassword, RandomSalt()));
  s.Bind(4, nickname).Bind(5, m.status).Bind(6, m.name).Bind(7, m.type).Bind(8, m.dltotal);
  s.Bind(9, m.total).Bind(10, m.expireAt).Run();
}

// Writes the order row first and then its files, which point back to it through order_id; the
// row's id field is never bound, so SQLite assigns it.
long long AddOrder(sqlite3* db, const OrderRow& o) {
  Statement s(db,
              "INSERT INTO orders (openid, title, pay_at, type, order_sn, status, payby, price, "
              "create_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  s.Bind(1, o.openid).Bind(2, o.title).Bind(3, o.payAt).Bind(4, o.type).Bind(5, o.orderSn);
  s.Bind(6, o.status).Bind(7, o.payby).Bind(8, o.price).Bind(9, o.createAt).Run();
  // The rowid must be read before the file inserts run, because each of those inserts replaces the
  // connection's last insert rowid.
  const long long id = sqlite3_last_insert_rowid(db);
  // Positions count from 1 in the order of o.files.
  int position = 1;
  for (const auto& f : o.files) {
    Statement file(db,
                   "INSERT INTO order_files (order_id, position, file_type, name, file, size, "
                   "share_code, act_code) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    file.Bind(1, id).Bind(2, position++).Bind(3, f.fileType).Bind(4, f.name).Bind(5, f.file);
    file.Bind(6, f.size).Bind(7, f.shareCode).Bind(8, f.actCode).Run();
  }
  return id;
}

// A file-host row: file type 0 with empty net-disk fields.
OrderFileRow Download(const char* name, const char* file, long long size) {
  return {0, name, file, size, "", ""};
}

}  // namespace

void SeedDemoData(Database& db) {
  sqlite3* h = db.Handle();
  // Advances once per catalogue item, giving items 1 to 12 in the order of kItems.
  int order = 1;
  for (const auto& item : kItems) {
    // type is fixed to 1 in the SQL itself, so every seeded catalogue item is a game.
    Statement s(h,
                "INSERT INTO store_items (name, size, type, price, discount, original, meta, "
                "sort_order, tags, grp, description, top) VALUES (?1, ?2, 1, ?3, ?4, ?5, ?6, ?7, "
                "?8, ?9, ?10, ?11)");
    s.Bind(1, item.name).Bind(2, item.size).Bind(3, item.price).Bind(4, item.discount);
    s.Bind(5, item.original).Bind(6, item.meta).Bind(7, order++).Bind(8, item.tags);
    s.Bind(9, item.group).Bind(10, item.desc).Bind(11, item.top).Run();
  }
  for (const auto& plan : kPlans) {
    Statement s(h,
                "INSERT INTO vip_plans (type, name, top, description, price, original, choice) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    s.Bind(1, plan.type).Bind(2, plan.name).Bind(3, plan.top).Bind(4, plan.desc);
    s.Bind(5, plan.price).Bind(6, plan.original).Bind(7, plan.choice).Run();
  }

  // An active yearly member with 12 of 999 downloads used; the other two accounts have no
  // membership and 1 or 0 of 3 used.
  AddAccount(h, kDemoMemberOpenid, "demo-member", "灯笼玩家",
             {1, "年度会员", 3, 12, 999, "2027-12-31 23:59:59"});
  AddAccount(h, kDemoBasicOpenid, "demo-basic", "新手玩家", {0, "", 0, 1, 3, ""});
  AddAccount(h, kDemoEmptyOpenid, "demo-empty", "路过的玩家", {0, "", 0, 0, 3, ""});

  // Fields in OrderRow order: id (not stored), openid, title, payAt, type 1 game, orderSn, status
  // 1 paid, payby, price, createAt; files are filled in next.
  OrderRow files{0,
                 kDemoMemberOpenid,
                 "星海远征 Starsea Expedition",
                 "2026-11-01 09:31:02",
                 1,
                 kDemoFilesOrderSn,
                 1,
                 "alipay",
                 88.0,
                 "2026-11-01 09:30:15"};
  // The three parts total 8 + 8 + 3 MiB plus 123 bytes, which is 19923067 bytes, so the last part
  // is not a whole number of MiB.
  files.files = {
      Download("星海远征 安装包 第1部分", "StarseaExpedition.part1.bin", 8 * kMiB),
      Download("星海远征 安装包 第2部分", "StarseaExpedition.part2.bin", 8 * kMiB),
      Download("星海远征 安装包 第3部分", "StarseaExpedition.part3.bin", 3 * kMiB + 123)};
  AddOrder(h, files);

  OrderRow netdisk{0,
                   kDemoMemberOpenid,
                   "龙脊山脉 Dragonspine Ridge",
                   "2026-11-05 20:13:40",
                   1,
                   kDemoNetDiskOrderSn,
                   1,
                   "wxpay",
                   128.0,
                   "2026-11-05 20:12:44"};
  // The first entry is a net-disk share: file type 1, size 0, carrying its share code and
  // activation code; the second is an ordinary file-host patch.
  netdisk.files = {{1, "龙脊山脉 完整版（网盘）", "DragonspineRidge", 0, "dR7kQ2mX", "k7Qm"},
                   Download("龙脊山脉 1.0.3 补丁", "DragonspineRidge-patch-1.0.3.bin", 2 * kMiB)};
  AddOrder(h, netdisk);

  // A paid membership order, type 2, with no files.
  OrderRow membership{0,     kDemoMemberOpenid,     "年度会员", "2026-10-20 12:00:31",
                      2,     "LT20261020120005005", 1,          "alipay",
                      129.0, "2026-10-20 12:00:05"};
  AddOrder(h, membership);

  // An unpaid order: status 0, empty payAt and payby, and no files.
  OrderRow unpaid{
      0,    kDemoMemberOpenid,    "赛博霓虹 Neon Circuit", "", 1, kDemoUnpaidOrderSn, 0, "",
      68.0, "2026-12-10 18:15:02"};
  AddOrder(h, unpaid);

  OrderRow basic{0,
                 kDemoBasicOpenid,
                 "像素农场 Pixel Farmstead",
                 "2026-11-20 12:01:10",
                 1,
                 kDemoBasicOrderSn,
                 1,
                 "wxpay",
                 29.9,
                 "2026-11-20 12:00:00"};
  // The basic account's only order, a paid game with a single 5 MiB file.
  basic.files = {Download("像素农场 安装包", "PixelFarmstead-setup.bin", 5 * kMiB)};
  AddOrder(h, basic);
}

}  // namespace lanterna::store

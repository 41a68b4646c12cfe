// The JSON service under /game/v3/: every answer is the envelope
// {"code","message","data"}; refusals keep HTTP 200 and carry their own code,
// unreadable requests get HTTP 400.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <optional>

#include "store/form.h"
#include "store/store_context.h"

namespace lanterna::store {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The envelope's "code" values, kept apart from the HTTP status. Refuse sends 401, 403, 404 and
// 409 inside a 2xx answer, and only ReadForm pairs kBadRequest with an HTTP 400.
constexpr int kOk = 200;
constexpr int kBadRequest = 400;   // a required field is missing or unusable
constexpr int kNotSignedIn = 401;  // empty or unknown openid
constexpr int kNotPaid = 403;      // the order exists but is not paid / wrong password
constexpr int kNoSuchOrder = 404;  // unknown order or not the caller's; unknown item
constexpr int kAlreadyPaid = 409;  // the order is paid, or the game bought, already

// The length is passed explicitly, so the whole std::string is written, including any embedded NUL
// bytes, instead of stopping at the first one.
void String(Writer& w, const std::string& s) {
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

// Each overload writes the key and then a value whose JSON type follows the C++ type of the
// argument. Callers cast where they need a particular writer call, as Order does for the id.
void Field(Writer& w, const char* key, int value) {
  w.Key(key);
  w.Int(value);
}
void Field(Writer& w, const char* key, long long value) {
  w.Key(key);
  w.Int64(value);
}
void Field(Writer& w, const char* key, double value) {
  w.Key(key);
  w.Double(value);
}
void Field(Writer& w, const char* key, bool value) {
  w.Key(key);
  w.Bool(value);
}
void Field(Writer& w, const char* key, const std::string& value) {
  w.Key(key);
  String(w, value);
}
// A literal would otherwise pick the bool overload.
void Field(Writer& w, const char* key, const char* value) = delete;

// Writes the membership as one complete object. Orders, IsVip, Login, Pay and the catalogue all
// report membership through it, so they share one shape.
void Member(Writer& w, const store::Member& m) {
  w.StartObject();
  Field(w, "status", m.status);
  Field(w, "name", m.name);
  Field(w, "type", m.type);
  Field(w, "dltotal", m.dltotal);
  Field(w, "total", m.total);
  Field(w, "expire_at", m.expireAt);
  w.EndObject();
}

// Writes one complete object per file of an order; only "url" is built here rather than copied
// from the row.
void OrderFile(Writer& w, const StoreContext& ctx, const OrderRow& order, const OrderFileRow& f) {
  w.StartObject();
  Field(w, "file_type", f.fileType);
  Field(w, "name", f.name);
  w.Key("url");
  // Type 1 files point at a share link built from the share code. Every other type points under
  // /files/, at the order number and then the file name.
  if (f.fileType == 1) {
    String(w, ctx.baseUrl + "/share/" + PercentEncode(f.shareCode));
  } else {
    // Each part goes through PercentEncode on its own before joining, so the two slashes here are
    // added after encoding.
    String(w, ctx.baseUrl + "/files/" + PercentEncode(order.orderSn) + "/" + PercentEncode(f.file));
  }
  Field(w, "file", f.file);
  Field(w, "actCode", f.actCode);
  w.EndObject();
}

void Order(Writer& w, const StoreContext& ctx, const OrderRow& o) {
  w.StartObject();
  // The cast selects the Int64 overload for the order id.
  Field(w, "id", static_cast<long long>(o.id));
  Field(w, "title", o.title);
  Field(w, "pay_at", o.payAt);
  Field(w, "type", o.type);
  Field(w, "order_sn", o.orderSn);
  Field(w, "status", o.status);
  Field(w, "payby", o.payby);
  Field(w, "price", o.price);
  Field(w, "create_at", o.createAt);
  w.Key("files");
  w.StartArray();
  for (const auto& f : o.files)
    OrderFile(w, ctx, o, f);
  w.EndArray();
  w.EndObject();
}

void Strings(Writer& w, const std::vector<std::string>& list) {
  w.StartArray();
  for (const auto& s : list)
    String(w, s);
  w.EndArray();
}

// Writes three keys into an object the caller has already opened, without opening or closing one
// itself; StoreCatalog supplies the surrounding braces. `advanced` is a default Member when nobody
// is signed in.
void Catalog(Writer& w, const StoreContext& ctx, const store::Member& advanced) {
  w.Key("advanced");
  Member(w, advanced);
  w.Key("vips");
  w.StartArray();
  for (const auto& p : ctx.db->VipPlans()) {
    w.StartObject();
    Field(w, "id", p.id);
    Field(w, "type", p.type);
    Field(w, "name", p.name);
    Field(w, "top", p.top);
    Field(w, "desc", p.desc);
    Field(w, "price", p.price);
    Field(w, "original", p.original);
    Field(w, "choice", p.choice);
    w.EndObject();
  }
  w.EndArray();
  w.Key("items");
  w.StartArray();
  for (const auto& i : ctx.db->StoreItems()) {
    // Common base for the four artwork URLs. For item 7 this gives baseUrl + "/static/cover/7",
    // and then "7-header.svg", "7-icon.svg", "7-small.svg" and "7-big.svg".
    const std::string art = ctx.baseUrl + "/static/cover/" + std::to_string(i.id);
    w.StartObject();
    Field(w, "id", i.id);
    Field(w, "name", i.name);
    Field(w, "size", i.size);
    Field(w, "type", i.type);
    Field(w, "price", i.price);
    Field(w, "discount", i.discount);
    Field(w, "original", i.original);
    w.Key("meta");
    Strings(w, i.meta);
    Field(w, "order", i.order);
    Field(w, "header", art + "-header.svg");
    w.Key("tags");
    Strings(w, i.tags);
    Field(w, "group", i.group);
    Field(w, "icon", art + "-icon.svg");
    Field(w, "smaill", art + "-small.svg");
    Field(w, "big", art + "-big.svg");
    Field(w, "desc", i.desc);
    Field(w, "top", i.top);
    w.EndObject();
  }
  w.EndArray();
}

// Starts {"code":200,"message":..., leaving the writer inside the object.
void BeginOk(Writer& w, const char* message) {
  // After this the caller must add its "data" member and close this object with one more
  // EndObject, besides closing anything it nested inside.
  w.StartObject();
  Field(w, "code", kOk);
  w.Key("message");
  w.String(message);
}

// Any status outside 200..299 becomes 200. For example, 202 stays, while 500 or an unset status
// becomes 200.
void Reply(httplib::Response& res, const rapidjson::StringBuffer& buffer) {
  // A 2xx status set by a test switch stays; otherwise the answer is a plain 200.
  if (res.status < 200 || res.status > 299)
    res.status = 200;
  // Uses an explicit size, so the body is exactly the bytes the writer produced.
  res.set_content(buffer.GetString(), buffer.GetSize(), "application/json; charset=utf-8");
}

// A refusal is still an HTTP success under the same 2xx rule as Reply. For example, kNotSignedIn
// goes out as HTTP 200 with code 401 in the envelope.
void Refuse(httplib::Response& res, int code, const std::string& message) {
  const int status = (res.status >= 200 && res.status <= 299) ? res.status : 200;
  SetEnvelope(res, status, code, message);
  NoteForLog("refused " + std::to_string(code));
}

// Query pairs first, then the form body; nullopt (and a 400 answer) when either
// cannot be read.
std::optional<Form> ReadForm(const httplib::Request& req, httplib::Response& res) {
  // The query is everything after the first '?'. With no '?', an empty view is parsed. A bad query
  // answers 400 before the body is looked at.
  std::string error;
  const auto q = req.target.find('?');
  std::optional<Form> form = Form::Parse(
      q == std::string::npos ? std::string_view() : std::string_view(req.target).substr(q + 1),
      &error);
  if (!form) {
    SetEnvelope(res, 400, kBadRequest, "malformed query: " + error);
    NoteForLog("malformed query");
    return std::nullopt;
  }
  const std::optional<Form> body = Form::Parse(req.body, &error);
  if (!body) {
    SetEnvelope(res, 400, kBadRequest, "malformed form: " + error);
    NoteForLog("malformed form");
    return std::nullopt;
  }
  // Body pairs are appended after the query pairs, so the merged form holds both sources in that
  // order.
  form->Append(*body);
  return form;
}

// hwid: required, printable ASCII, at most 128 bytes (the client sends 32 hex digits).
bool UsableHwid(const std::string& hwid) {
  // Only bytes 0x21..0x7e pass, which rejects spaces, control characters and every byte of a
  // multi-byte UTF-8 character. For example, "ab cd" fails at the space (0x20).
  if (hwid.empty() || hwid.size() > 128)
    return false;
  for (unsigned char c : hwid) {
    if (c < 0x21 || c > 0x7e)
      return false;
  }
  return true;
}

using Handler = void (*)(const StoreContext&, const Form&, httplib::Response&);

// Registers or refreshes the device. TouchDevice's result is sent back as "force" and logged.
void Init(const StoreContext& ctx, const Form& form, httplib::Response& res) {
  const std::string hwid = form.Get("hwid");
  NoteForLog("hwid=" + ShortId(hwid));
  if (!UsableHwid(hwid))
    return Refuse(res, kBadRequest, "缺少设备标识");
  // Caps the channel at 64 bytes; a shorter value is kept whole.
  const std::string channel = form.Get("channel").substr(0, 64);
  const bool blocked = ctx.db->TouchDevice(hwid, channel);
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  BeginOk(w, "ok");
  w.Key("data");
  w.StartObject();
  Field(w, "wxpay", true);
  Field(w, "alipay", true);
  Field(w, "force", blocked);
  Field(w, "payment", 1);
  Field(w, "noclose", false);
  // A demo asks for no autostart entry and no desktop entry: the store is not
  // running when the session starts. Tests may ask for them.
  Field(w, "autorun", ctx.switches && ctx.switches->AutorunWanted());
  Field(w, "desktop", ctx.switches && ctx.switches->DesktopWanted());
  Field(w, "advice", ctx.baseUrl + "/online/");
  w.EndObject();
  w.EndObject();
  if (blocked)
    NoteForLog("device blocked");
  Reply(res, buffer);
}

void Orders(const StoreContext& ctx, const Form& form, httplib::Response& res) {
  const std::string openid = form.Get("openid");
  NoteForLog("openid=" + ShortId(openid));
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  // An empty openid is not refused here. It gets code 200 with an empty "data" array and no "vip"
  // key, whereas an unknown openid is refused with 401.
  if (openid.empty()) {
    // Nobody signed in: no orders, and no membership to report.
    BeginOk(w, "未登录");
    w.Key("data");
    w.StartArray();
    w.EndArray();
    w.EndObject();
    return Reply(res, buffer);
  }
  const auto account = ctx.db->FindAccount(openid);
  if (!account)
    return Refuse(res, kNotSignedIn, "登录已失效，请重新登录");
  BeginOk(w, "ok");
  w.Key("data");
  w.StartArray();
  for (const auto& order : ctx.db->OrdersOf(openid))
    Order(w, ctx, order);
  w.EndArray();
  w.Key("vip");
  Member(w, account->member);
  w.EndObject();
  Reply(res, buffer);
}

// Unlike Orders, an empty openid is refused here.
void IsVip(const StoreContext& ctx, const Form& form, httplib::Response& res) {
  const std::string openid = form.Get("openid");
  NoteForLog("openid=" + ShortId(openid));
  if (openid.empty())
    return Refuse(res, kNotSignedIn, "请先登录");
  const auto account = ctx.db->FindAccount(openid);
  if (!account)
    return Refuse(res, kNotSignedIn, "登录已失效，请重新登录");
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  BeginOk(w, "ok");
  w.Key("data");
  Member(w, account->member);
  w.EndObject();
  Reply(res, buffer);
}

// Checks run in a fixed order: sign-in, order number, account, ownership, paid status. Only a
// download that passes all of them is recorded.
void StartDl(const StoreContext& ctx, const Form& form, httplib::Response& res) {
  const std::string openid = form.Get("openid");
  const std::string orderSn = form.Get("order");
  NoteForLog("openid=" + ShortId(openid) + " order=" + orderSn.substr(0, 32));
  if (openid.empty())
    return Refuse(res, kNotSignedIn, "请先登录");
  if (orderSn.empty())
    return Refuse(res, kBadRequest, "缺少订单号");
  const auto account = ctx.db->FindAccount(openid);
  if (!account)
    return Refuse(res, kNotSignedIn, "登录已失效，请重新登录");
  const auto order = ctx.db->FindOrder(orderSn);
  // Another account's order gets the same 404 as a missing one.
  if (!order || order->openid != openid)
    return Refuse(res, kNoSuchOrder, "订单不存在");
  // Status 1 is the only state treated as paid.
  if (order->status != 1)
    return Refuse(res, kNotPaid, "订单未支付");
  ctx.db->RecordDownload(*order, form.Get("channel").substr(0, 64));
  // Success carries only the envelope, with no "data"; the HTTP status follows the same 2xx rule
  // as Reply.
  SetEnvelope(res, (res.status >= 200 && res.status <= 299) ? res.status : 200, kOk, "ok");
}

// Never refuses. An empty or unknown openid leaves `advanced` default-constructed, and the full
// catalogue is still sent.
void StoreCatalog(const StoreContext& ctx, const Form& form, httplib::Response& res) {
  const std::string openid = form.Get("openid");
  store::Member advanced;
  if (!openid.empty()) {
    if (const auto account = ctx.db->FindAccount(openid))
      advanced = account->member;
  }
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  BeginOk(w, "ok");
  w.Key("data");
  w.StartObject();
  Catalog(w, ctx, advanced);
  w.EndObject();
  w.EndObject();
  Reply(res, buffer);
}

void Login(const StoreContext& ctx, const Form& form, httplib::Response& res) {
  const std::string login = form.Get("account");
  NoteForLog("account=" + ShortId(login));
  // An empty password is allowed as long as the field is present; an empty account name is not.
  if (login.empty() || !form.Has("password"))
    return Refuse(res, kBadRequest, "请输入账号和密码");
  const auto account = ctx.db->CheckLogin(login, form.Get("password"));
  if (!account)
    return Refuse(res, kNotPaid, "账号或密码错误");
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  BeginOk(w, "ok");
  w.Key("data");
  w.StartObject();
  Field(w, "openid", account->openid);
  Field(w, "nickname", account->nickname);
  w.Key("advanced");
  Member(w, account->member);
  w.EndObject();
  w.EndObject();
  Reply(res, buffer);
}

// A whole decimal number of at most nine digits; nullopt for anything else.
std::optional<int> SmallNumber(const std::string& text) {
  // Nine digits at most keeps every accepted value below INT_MAX (999999999 < 2147483647), so
  // from_chars never overflows. For example, "12a" stops at 'a' and "-5" is negative, so both give
  // nullopt, while "007" gives 7.
  int value = 0;
  if (text.empty() || text.size() > 9)
    return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0)
    return std::nullopt;
  return value;
}

// The demo payment: no money moves. Either pays the caller's unpaid order
// ("order": its number) or buys a catalogue entry ("type" 1 and a game's "id")
// or a membership plan ("type" 2 and the plan's "id") as a new paid order.
// "payby": alipay (default) or wxpay. Answers the paid order and the membership.
void Pay(const StoreContext& ctx, const Form& form, httplib::Response& res) {
  const std::string openid = form.Get("openid");
  const std::string orderSn = form.Get("order");
  NoteForLog("openid=" + ShortId(openid) + " order=" + orderSn.substr(0, 32) +
             " type=" + form.Get("type").substr(0, 4) + " id=" + form.Get("id").substr(0, 12));
  if (openid.empty())
    return Refuse(res, kNotSignedIn, "请先登录");
  const auto account = ctx.db->FindAccount(openid);
  if (!account)
    return Refuse(res, kNotSignedIn, "登录已失效，请重新登录");
  // The default applies only when the field is absent; a present but empty "payby" is refused
  // below.
  const std::string payby = form.Has("payby") ? form.Get("payby") : "alipay";
  if (payby != "alipay" && payby != "wxpay")
    return Refuse(res, kBadRequest, "不支持的支付方式");
  OrderRow order;
  Database::PayOutcome outcome;
  // A non-empty "order" wins, and "type" and "id" are then ignored.
  if (!orderSn.empty()) {
    outcome = ctx.db->PayOrder(openid, orderSn, payby, &order);
  } else {
    const std::optional<int> type = SmallNumber(form.Get("type"));
    const std::optional<int> id = SmallNumber(form.Get("id"));
    if (!type || !id || (*type != 1 && *type != 2))
      return Refuse(res, kBadRequest, "缺少订单号或商品");
    outcome = ctx.db->Buy(openid, *type, *id, payby, &order);
  }
  switch (outcome) {
    case Database::PayOutcome::kNoSuchOrder:
      return Refuse(res, kNoSuchOrder, "订单不存在");
    case Database::PayOutcome::kNoSuchItem:
      return Refuse(res, kNoSuchOrder, "商品不存在");
    case Database::PayOutcome::kAlreadyPaid:
      // The message depends on the path: a purchase means the game was already bought, while an
      // order number means that order was already paid.
      return Refuse(res, kAlreadyPaid, orderSn.empty() ? "您已购买过该游戏" : "订单已支付");
    case Database::PayOutcome::kPaid:
      break;
  }
  // The account is read again after payment so a membership bought just now is reported. If that
  // read finds nothing, the account read before payment is used.
  const auto member = ctx.db->FindAccount(openid);
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  BeginOk(w, "支付成功（演示支付，未收取任何费用）");
  w.Key("data");
  w.StartObject();
  w.Key("order");
  Order(w, ctx, order);
  w.Key("advanced");
  Member(w, member ? member->member : account->member);
  w.EndObject();
  w.EndObject();
  NoteForLog("paid " + order.orderSn);
  Reply(res, buffer);
}

// Each request runs test switches, then form parsing, then the handler. A switch that answers, or
// a form that fails, ends the request there. ctx is captured by reference, so it must outlive the
// server's use of these routes.
void Route(httplib::Server& server, StoreContext& ctx, const char* path, Endpoint endpoint,
           Handler handler) {
  server.Post(path, [&ctx, endpoint, handler](const httplib::Request& req, httplib::Response& res) {
    if (ApplySwitches(ctx, endpoint, req, res))
      return;
    const std::optional<Form> form = ReadForm(req, res);
    if (!form)
      return;
    handler(ctx, *form, res);
  });
}

}  // namespace

void RegisterApi(httplib::Server& server, StoreContext& ctx) {
  Route(server, ctx, "/game/v3/init", Endpoint::kInit, Init);
  Route(server, ctx, "/game/v3/orders", Endpoint::kOrders, Orders);
  Route(server, ctx, "/game/v3/isvip", Endpoint::kIsVip, IsVip);
  Route(server, ctx, "/game/v3/startdl", Endpoint::kStartDl, StartDl);
  Route(server, ctx, "/game/v3/store", Endpoint::kStore, StoreCatalog);
  Route(server, ctx, "/game/v3/login", Endpoint::kLogin, Login);
  Route(server, ctx, "/game/v3/pay", Endpoint::kPay, Pay);
  // The catalogue is also readable with GET, for pages and people.
  server.Get("/game/v3/store", [&ctx](const httplib::Request& req, httplib::Response& res) {
    if (ApplySwitches(ctx, Endpoint::kStore, req, res))
      return;
    const std::optional<Form> form = ReadForm(req, res);
    if (form)
      StoreCatalog(ctx, *form, res);
  });
  // Sends HTTP 405 with code 405 for every other GET under /game/v3/. The pattern would also match
  // /game/v3/store, whose GET route is registered first.
  server.Get(R"(/game/v3/.*)", [](const httplib::Request&, httplib::Response& res) {
    SetEnvelope(res, 405, 405, "use POST");
  });
}

}  // namespace lanterna::store

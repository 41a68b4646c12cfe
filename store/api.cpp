// The JSON service under /game/v3/: every answer is the envelope
// {"code","message","data"}; refusals keep HTTP 200 and carry their own code,
// unreadable requests get HTTP 400.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <optional>

#include "store/form.h"
#include "store/store_context.h"

namespace lanterna::store {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

constexpr int kOk = 200;
constexpr int kBadRequest = 400;   // a required field is missing or unusable
constexpr int kNotSignedIn = 401;  // empty or unknown openid
constexpr int kNotPaid = 403;      // the order exists but is not paid / wrong password
constexpr int kNoSuchOrder = 404;  // unknown order or not the caller's

void String(Writer& w, const std::string& s) {
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

void Member(Writer& w, const store::Member& m) {
  w.StartObject();
  w.Key("status");
  w.Int(m.status);
  w.Key("name");
  String(w, m.name);
  w.Key("type");
  w.Int(m.type);
  w.Key("dltotal");
  w.Int(m.dltotal);
  w.Key("total");
  w.Int(m.total);
  w.Key("expire_at");
  String(w, m.expireAt);
  w.EndObject();
}

void OrderFile(Writer& w, const StoreContext& ctx, const OrderRow& order, const OrderFileRow& f) {
  w.StartObject();
  w.Key("file_type");
  w.Int(f.fileType);
  w.Key("name");
  String(w, f.name);
  w.Key("url");
  if (f.fileType == 1) {
    String(w, ctx.baseUrl + "/share/" + PercentEncode(f.shareCode));
  } else {
    String(w, ctx.baseUrl + "/files/" + PercentEncode(order.orderSn) + "/" + PercentEncode(f.file));
  }
  w.Key("file");
  String(w, f.file);
  w.Key("actCode");
  String(w, f.actCode);
  w.EndObject();
}

void Order(Writer& w, const StoreContext& ctx, const OrderRow& o) {
  w.StartObject();
  w.Key("id");
  w.Int64(o.id);
  w.Key("title");
  String(w, o.title);
  w.Key("pay_at");
  String(w, o.payAt);
  w.Key("type");
  w.Int(o.type);
  w.Key("order_sn");
  String(w, o.orderSn);
  w.Key("status");
  w.Int(o.status);
  w.Key("payby");
  String(w, o.payby);
  w.Key("price");
  w.Double(o.price);
  w.Key("create_at");
  String(w, o.createAt);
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

void Catalog(Writer& w, const StoreContext& ctx, const store::Member& advanced) {
  w.Key("advanced");
  Member(w, advanced);
  w.Key("vips");
  w.StartArray();
  for (const auto& p : ctx.db->VipPlans()) {
    w.StartObject();
    w.Key("id");
    w.Int(p.id);
    w.Key("type");
    w.Int(p.type);
    w.Key("name");
    String(w, p.name);
    w.Key("top");
    String(w, p.top);
    w.Key("desc");
    String(w, p.desc);
    w.Key("price");
    w.Double(p.price);
    w.Key("original");
    w.Double(p.original);
    w.Key("choice");
    w.Int(p.choice);
    w.EndObject();
  }
  w.EndArray();
  w.Key("items");
  w.StartArray();
  for (const auto& i : ctx.db->StoreItems()) {
    const std::string art = ctx.baseUrl + "/static/cover/" + std::to_string(i.id);
    w.StartObject();
    w.Key("id");
    w.Int(i.id);
    w.Key("name");
    String(w, i.name);
    w.Key("size");
    String(w, i.size);
    w.Key("type");
    w.Int(i.type);
    w.Key("price");
    w.Double(i.price);
    w.Key("discount");
    w.Double(i.discount);
    w.Key("original");
    w.Double(i.original);
    w.Key("meta");
    Strings(w, i.meta);
    w.Key("order");
    w.Int(i.order);
    w.Key("header");
    String(w, art + "-header.svg");
    w.Key("tags");
    Strings(w, i.tags);
    w.Key("group");
    String(w, i.group);
    w.Key("icon");
    String(w, art + "-icon.svg");
    w.Key("smaill");
    String(w, art + "-small.svg");
    w.Key("big");
    String(w, art + "-big.svg");
    w.Key("desc");
    String(w, i.desc);
    w.Key("top");
    String(w, i.top);
    w.EndObject();
  }
  w.EndArray();
}

// Starts {"code":200,"message":..., leaving the writer inside the object.
void BeginOk(Writer& w, const char* message) {
  w.StartObject();
  w.Key("code");
  w.Int(kOk);
  w.Key("message");
  w.String(message);
}

void Reply(httplib::Response& res, const rapidjson::StringBuffer& buffer) {
  // A 2xx status set by a test switch stays; otherwise the answer is a plain 200.
  if (res.status < 200 || res.status > 299)
    res.status = 200;
  res.set_content(buffer.GetString(), buffer.GetSize(), "application/json; charset=utf-8");
}

void Refuse(httplib::Response& res, int code, const std::string& message) {
  const int status = (res.status >= 200 && res.status <= 299) ? res.status : 200;
  SetEnvelope(res, status, code, message);
  NoteForLog("refused " + std::to_string(code));
}

// Query pairs first, then the form body; nullopt (and a 400 answer) when either
// cannot be read.
std::optional<Form> ReadForm(const httplib::Request& req, httplib::Response& res) {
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
  form->Append(*body);
  return form;
}

// hwid: required, printable ASCII, at most 128 bytes (the client sends 32 hex digits).
bool UsableHwid(const std::string& hwid) {
  if (hwid.empty() || hwid.size() > 128)
    return false;
  for (unsigned char c : hwid) {
    if (c < 0x21 || c > 0x7e)
      return false;
  }
  return true;
}

using Handler = void (*)(const StoreContext&, const Form&, httplib::Response&);

void Init(const StoreContext& ctx, const Form& form, httplib::Response& res) {
  const std::string hwid = form.Get("hwid");
  NoteForLog("hwid=" + ShortId(hwid));
  if (!UsableHwid(hwid))
    return Refuse(res, kBadRequest, "缺少设备标识");
  const std::string channel = form.Get("channel").substr(0, 64);
  const bool blocked = ctx.db->TouchDevice(hwid, channel);
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  BeginOk(w, "ok");
  w.Key("data");
  w.StartObject();
  w.Key("wxpay");
  w.Bool(true);
  w.Key("alipay");
  w.Bool(true);
  w.Key("force");
  w.Bool(blocked);
  w.Key("payment");
  w.Int(1);
  w.Key("noclose");
  w.Bool(false);
  w.Key("autorun");
  w.Bool(true);
  w.Key("desktop");
  w.Bool(true);
  w.Key("advice");
  String(w, ctx.baseUrl + "/online/");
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
  if (!order || order->openid != openid)
    return Refuse(res, kNoSuchOrder, "订单不存在");
  if (order->status != 1)
    return Refuse(res, kNotPaid, "订单未支付");
  ctx.db->RecordDownload(*order, form.Get("channel").substr(0, 64));
  SetEnvelope(res, (res.status >= 200 && res.status <= 299) ? res.status : 200, kOk, "ok");
}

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
  w.Key("openid");
  String(w, account->openid);
  w.Key("nickname");
  String(w, account->nickname);
  w.Key("advanced");
  Member(w, account->member);
  w.EndObject();
  w.EndObject();
  Reply(res, buffer);
}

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
  // The catalogue is also readable with GET, for pages and people.
  server.Get("/game/v3/store", [&ctx](const httplib::Request& req, httplib::Response& res) {
    if (ApplySwitches(ctx, Endpoint::kStore, req, res))
      return;
    const std::optional<Form> form = ReadForm(req, res);
    if (form)
      StoreCatalog(ctx, *form, res);
  });
  server.Get(R"(/game/v3/.*)", [](const httplib::Request&, httplib::Response& res) {
    SetEnvelope(res, 405, 405, "use POST");
  });
}

}  // namespace lanterna::store

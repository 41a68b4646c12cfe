// The UI host: the store's pages (static files from the pages folder), generated
// cover art, the "/getfiles" referrer page and net-disk share pages.
#include <fstream>
#include <sstream>

#include "store/form.h"
#include "store/store_context.h"

namespace lanterna::store {
namespace {

// Each name gets "/name/", which serves pagesDir/name/index.html, and "/name", which redirects
// there.
constexpr const char* kPages[] = {"game",  "login",   "orders", "pay",    "payfor",
                                  "usage", "license", "online", "netdisk"};

// The file is read in binary so its bytes are sent unchanged. nullopt means it could not be
// opened, and SendFile turns that into a 404.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Only the extension decides the type. Any extension not listed is sent as octet-stream.
std::string ContentTypeOf(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  if (ext == ".html")
    return "text/html; charset=utf-8";
  if (ext == ".css")
    return "text/css; charset=utf-8";
  if (ext == ".js")
    return "text/javascript; charset=utf-8";
  if (ext == ".svg")
    return "image/svg+xml";
  if (ext == ".png")
    return "image/png";
  if (ext == ".json")
    return "application/json; charset=utf-8";
  return "application/octet-stream";
}

void SendFile(httplib::Response& res, const std::filesystem::path& path) {
  const auto text = ReadWholeFile(path);
  if (!text) {
    res.status = 404;
    res.set_content("not found\n", "text/plain");
    return;
  }
  res.set_header("Cache-Control", "no-cache");
  res.set_content(*text, ContentTypeOf(path));
}

// Replaces the five HTML-special characters. PlainPage applies it to titles, and the share page
// applies it to the stored file name.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The title appears in both <title> and <h1>, escaped each time. bodyHtml is inserted as is, so
// callers must escape any data inside it.
std::string PlainPage(const std::string& title, const std::string& bodyHtml) {
  return "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" +
         Escape(title) +
         "</title><link rel=\"stylesheet\" href=\"/static/store.css\"></head><body><main "
         "class=\"plain\"><h1>" +
         Escape(title) + "</h1>" + bodyHtml + "</main></body></html>";
}

// Cover art for catalogue entries: a gradient with the entry's number, so the
// storefront has pictures without shipping any.
std::string CoverSvg(int id, const std::string& kind) {
  static constexpr const char* kColors[][2] = {
      {"#3a7bd5", "#00d2ff"}, {"#8e2de2", "#4a00e0"}, {"#f7971e", "#ffd200"},
      {"#11998e", "#38ef7d"}, {"#ee0979", "#ff6a00"}, {"#355c7d", "#c06c84"},
      {"#c31432", "#240b36"}, {"#134e5e", "#71b280"}, {"#4b6cb7", "#182848"},
      {"#f953c6", "#b91d73"}, {"#1d976c", "#93f9b9"}, {"#e65c00", "#f9d423"}};
  // The id modulo 12 picks the colour pair, so ids 1 and 13 share colours.
  const auto& c = kColors[static_cast<size_t>(id) % 12];
  // "header" and "big" are 460x215, and the other kinds are 200x200. The font is h / 4, which is
  // 53 for a wide cover.
  const bool wide = kind == "header" || kind == "big";
  const int w = wide ? 460 : 200;
  const int h = wide ? 215 : 200;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
      << "\" viewBox=\"0 0 " << w << ' ' << h << "\"><defs><linearGradient id=\"g\" x1=\"0\" "
      << "y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"" << c[0]
      << "\"/><stop offset=\"1\" stop-color=\"" << c[1] << "\"/></linearGradient></defs><rect "
      << "width=\"100%\" height=\"100%\" fill=\"url(#g)\"/><circle cx=\"" << w * 3 / 4 << "\" cy=\""
      << h / 3 << "\" r=\"" << h / 3 << "\" fill=\"#ffffff\" opacity=\"0.12\"/>"
      << "<text x=\"50%\" y=\"58%\" font-family=\"sans-serif\" font-size=\"" << h / 4
      << "\" font-weight=\"bold\" fill=\"#ffffff\" text-anchor=\"middle\" opacity=\"0.85\">"
      << "LT" << (id < 10 ? "0" : "") << id << "</text></svg>";
  return svg.str();
}

}  // namespace

void RegisterPages(httplib::Server& server, StoreContext& ctx) {
  for (const char* page : kPages) {
    const std::string name = page;
    // name is copied into each handler because the loop variable changes. ctx is held by reference
    // and must outlive the server.
    server.Get("/" + name + "/", [&ctx, name](const httplib::Request&, httplib::Response& res) {
      SendFile(res, ctx.pagesDir / name / "index.html");
    });
    server.Get("/" + name, [name](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/" + name + "/", 301);
    });
  }
  server.Get("/",
             [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/game/"); });
  // The id is limited to 1 to 6 digits, so std::stoi cannot overflow. The kind is limited to the
  // four listed sizes, and other cover names match no route.
  server.Get(R"(/static/cover/(\d{1,6})-(header|icon|small|big)\.svg)",
             [](const httplib::Request& req, httplib::Response& res) {
               res.set_content(CoverSvg(std::stoi(req.matches[1].str()), req.matches[2].str()),
                               "image/svg+xml");
             });
  // The file name cannot start with a dot, has no slash and is at most 64 characters, so it cannot
  // leave pagesDir/static. "../store.db" matches no route and gets a 404.
  server.Get(R"(/static/([A-Za-z0-9_-][A-Za-z0-9_.-]{0,63}))",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               SendFile(res, ctx.pagesDir / "static" / req.matches[1].str());
             });
  server.Get("/getfiles", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        PlainPage("灯笼游戏 文件下载",
                  "<p>此处的文件由灯笼助手下载。请在客户端的“我的订单”中选择文件。</p>"),
        "text/html; charset=utf-8");
  });
  server.Get(R"(/share/([^/]+))", [&ctx](const httplib::Request& req, httplib::Response& res) {
    // The share key is the single path segment after /share/. An unknown key gets the 404 page.
    const auto share = ctx.db->FindShare(req.matches[1].str());
    if (!share) {
      res.status = 404;
      res.set_content(PlainPage("分享不存在", "<p>该分享链接已失效。</p>"),
                      "text/html; charset=utf-8");
      return;
    }
    res.set_content(PlainPage("网盘分享", "<p>文件：" + Escape(share->name) +
                                              "</p><p>请输入激活码提取文件。</p>"),
                    "text/html; charset=utf-8");
  });
}

}  // namespace lanterna::store

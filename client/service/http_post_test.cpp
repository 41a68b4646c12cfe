// The request layer against a small HTTPS server of the test's own, where the
// demo store cannot play the part: compressed answers.
#include "client/service/http_post.h"

#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include "store/testing/demo_store.h"

namespace lanterna {
namespace {

std::string Gzip(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(HttpPostTest, GzipAnswersArriveDecompressed) {
  // The demo store's data folder holds a server certificate its CA signed.
  const std::unique_ptr<DemoStore> store = DemoStore::Start();
  httplib::SSLServer server((store->DataDir() / "server.pem").c_str(),
                            (store->DataDir() / "server-key.pem").c_str());
  const std::string answer = R"({"code":200,"message":")" + std::string(2000, 'z') + R"("})";
  std::string acceptEncoding;
  server.Post("/game/v3/init", [&](const httplib::Request& request, httplib::Response& response) {
    acceptEncoding = request.get_header_value("Accept-Encoding");
    response.set_header("Content-Encoding", "gzip");
    response.set_content(Gzip(answer), "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });

  HttpPostRequest request;
  request.url = "https://127.0.0.1:" + std::to_string(port) + "/game/v3/init";
  request.userAgent = "Lanterna3";
  request.caFile = store->CaFile();
  const ApiResponse response = HttpPost(request);
  server.stop();
  serving.join();

  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.text, answer);
  EXPECT_NE(acceptEncoding.find("gzip"), std::string::npos);
}

}  // namespace
}  // namespace lanterna

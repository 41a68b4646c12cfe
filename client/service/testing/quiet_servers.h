// Servers for tests of calls that must end without an answer, on free
// loopback ports: a TCP listener that accepts and never says a word (the TLS
// handshake never completes), and a TLS server with the demo store's
// certificate that reads each request and, when silent, never answers (until
// it is stopped). Both are header-only; the TLS server needs cpp-httplib.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

#include "store/testing/demo_store.h"

namespace lanterna {

class MuteListener {
 public:
  MuteListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    // The kernel completes the TCP handshake for connections in the backlog.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd_, 8) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~MuteListener() { close(fd_); }
  MuteListener(const MuteListener&) = delete;
  MuteListener& operator=(const MuteListener&) = delete;

  int port() const { return port_; }  // 0 when it could not listen

 private:
  int fd_ = -1;
  int port_ = 0;
};

class QuietTlsServer {
 public:
  enum Mode { kSilent, kAnswering };

  QuietTlsServer(const DemoStore& store, Mode mode)
      : server_((store.DataDir() / "server.pem").c_str(),
                (store.DataDir() / "server-key.pem").c_str()) {
    server_.Post(R"(/game/v3/.*)", [this, mode](const httplib::Request&, httplib::Response& r) {
      ++requests_;
      if (mode == kSilent) {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return stopping_; });
        return;
      }
      r.set_content(R"({"code":200,"message":"ok"})", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");  // listening from here on
    serving_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~QuietTlsServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    server_.stop();
    serving_.join();
  }
  QuietTlsServer(const QuietTlsServer&) = delete;
  QuietTlsServer& operator=(const QuietTlsServer&) = delete;

  int port() const { return port_; }
  std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // Requests read so far (a silent server holds each of them).
  int requests() const { return requests_.load(); }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread serving_;
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
};

}  // namespace lanterna

#include "client/platform/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace lanterna {
namespace {

struct State {
  int listenFd = -1;
  guint listenWatch = 0;
  std::function<void()> handler;
};

State& GetState() {
  static State state;
  return state;
}

// Abstract address: a leading zero byte, then the name (not zero-terminated).
socklen_t MakeAddress(const std::string& name, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  size_t len = std::min(name.size(), sizeof(addr->sun_path) - 1);
  std::memcpy(addr->sun_path + 1, name.data(), len);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
}

// Abstract sockets carry no file permissions, so the peer's user is checked:
// only a copy started by the same user may wake this one.
bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
    return false;
  return cred.uid == getuid();
}

gboolean OnConnectionReadable(gint fd, GIOCondition, gpointer) {
  uint32_t message = 0;
  ssize_t n = recv(fd, &message, sizeof(message), MSG_DONTWAIT);
  if (n == sizeof(message) && message == kWakeMessage && PeerIsSameUser(fd)) {
    // Copy first: the handler may replace itself.
    if (auto handler = GetState().handler)
      handler();
  }
  close(fd);
  return G_SOURCE_REMOVE;
}

gboolean OnListenReadable(gint fd, GIOCondition, gpointer) {
  for (;;) {
    int conn = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (conn < 0)
      break;
    // The wake may not have arrived yet; read it when it does (or the peer hangs up).
    g_unix_fd_add(conn, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                  OnConnectionReadable, nullptr);
  }
  return G_SOURCE_CONTINUE;
}

void SendWake(const std::string& name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return;
  sockaddr_un addr;
  socklen_t len = MakeAddress(name, &addr);
  int rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), len);
  if (rc != 0 && errno == EAGAIN) {
    // The running copy's backlog is full: give it a moment, then give up.
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 1000) == 1)
      rc = 0;
  }
  if (rc == 0) {
    uint32_t message = kWakeMessage;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 1000) == 1) {
      ssize_t sent = send(fd, &message, sizeof(message), MSG_NOSIGNAL);
      (void)sent;  // nothing more can be done about a copy that does not listen
    }
  }
  close(fd);
}

}  // namespace

std::string SingleInstance::DefaultName() {
  std::string name = std::string(kInstanceGuid) + "." + std::to_string(getuid());
  if (const char* tag = std::getenv("LANTERNA_INSTANCE_TAG"); tag && *tag) {
    name += ".";
    name += tag;
  }
  return name;
}

SingleInstance::Outcome SingleInstance::Claim(const std::string& requested) {
  State& state = GetState();
  if (state.listenFd >= 0)
    return Outcome::kFirst;
  const std::string name = requested.empty() ? DefaultName() : requested;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return Outcome::kFirst;  // no sockets at all: run rather than refuse
  sockaddr_un addr;
  socklen_t len = MakeAddress(name, &addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    int err = errno;
    close(fd);
    if (err == EADDRINUSE) {
      SendWake(name);
      return Outcome::kAnotherRuns;
    }
    return Outcome::kFirst;
  }
  listen(fd, 16);
  state.listenFd = fd;
  state.listenWatch = g_unix_fd_add(fd, G_IO_IN, OnListenReadable, nullptr);
  return Outcome::kFirst;
}

void SingleInstance::SetWakeHandler(std::function<void()> handler) {
  GetState().handler = std::move(handler);
}

void SingleInstance::Release() {
  State& state = GetState();
  if (state.listenWatch != 0) {
    g_source_remove(state.listenWatch);
    state.listenWatch = 0;
  }
  if (state.listenFd >= 0) {
    close(state.listenFd);
    state.listenFd = -1;
  }
}

bool SingleInstance::IsClaimed() {
  return GetState().listenFd >= 0;
}

}  // namespace lanterna

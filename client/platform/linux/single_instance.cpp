#include "client/platform/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>
#include <utility>

#include "client/platform/paths.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;

constexpr int kBacklog = 8;
// Connections taken from the backlog in one turn of the main loop.
constexpr int kAcceptsPerTurn = 32;
// Out of descriptors: accepting pauses this long instead of spinning.
constexpr guint kBackoffMs = 250;

struct Connection {
  guint ioWatch = 0;
  guint silenceWatch = 0;
  uint64_t serial = 0;  // accept order: the oldest makes room for a new one
};

struct State {
  int lockFd = -1;
  int listenFd = -1;
  guint listenWatch = 0;
  guint backoffWatch = 0;
  std::string socketPath;
  std::map<int, Connection> connections;  // by descriptor
  uint64_t accepted = 0;
  std::function<void()> handler;
};

State& GetState() {
  static State state;
  return state;
}

// A folder (not a link) of this user that nobody else may enter or change.
bool IsPrivateFolder(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

fs::path FallbackFolder() {
  fs::path cache;
  if (const char* value = std::getenv("XDG_CACHE_HOME"); value && *value == '/')
    cache = value;
  else
    cache = HomeDir() / ".cache";
  const fs::path folder = cache / "Lanterna3";
  std::error_code ec;
  fs::create_directories(cache, ec);
  mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    return {};
  if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
    return {};
  return IsPrivateFolder(folder) ? folder : fs::path();
}

// The address of the socket `name` in `folder`: its path, or where that is
// too long for an address, the same file reached through a descriptor of the
// folder (open while the object lives).
class SocketAddress {
 public:
  SocketAddress(const fs::path& folder, const std::string& name) {
    std::string path = (folder / name).string();
    if (path.size() >= sizeof(addr_.sun_path)) {
      dirFd_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (dirFd_ < 0)
        return;
      path = "/proc/self/fd/" + std::to_string(dirFd_) + "/" + name;
    }
    if (path.size() >= sizeof(addr_.sun_path))
      return;
    addr_.sun_family = AF_UNIX;
    std::memcpy(addr_.sun_path, path.data(), path.size());
    len_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  }
  ~SocketAddress() {
    if (dirFd_ >= 0)
      close(dirFd_);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  bool ok() const { return len_ != 0; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t size() const { return len_; }

 private:
  sockaddr_un addr_{};
  socklen_t len_ = 0;
  int dirFd_ = -1;
};

// Only a copy started by the same user may wake this one, and a second copy
// only wakes a listener of its own user.
bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
    return false;
  return cred.uid == geteuid();
}

void CloseConnection(int fd) {
  State& state = GetState();
  auto it = state.connections.find(fd);
  if (it == state.connections.end())
    return;
  // Each watch removes itself by returning G_SOURCE_REMOVE when it fires;
  // the other one goes here.
  if (it->second.ioWatch != 0)
    g_source_remove(it->second.ioWatch);
  if (it->second.silenceWatch != 0)
    g_source_remove(it->second.silenceWatch);
  state.connections.erase(it);
  close(fd);
}

void DeliverWake() {
  // Copy first: the handler may replace itself.
  if (auto handler = GetState().handler)
    handler();
}

// Reads the wake of a caller whose data has arrived (or who hung up).
void ReadWake(int fd) {
  uint32_t message = 0;
  const ssize_t n = recv(fd, &message, sizeof(message), MSG_DONTWAIT);
  CloseConnection(fd);
  if (n == sizeof(message) && message == kWakeMessage)
    DeliverWake();
}

gboolean OnConnectionReadable(gint fd, GIOCondition, gpointer) {
  State& state = GetState();
  if (auto it = state.connections.find(fd); it != state.connections.end())
    it->second.ioWatch = 0;  // removed by the return value
  ReadWake(fd);
  return G_SOURCE_REMOVE;
}

gboolean OnConnectionSilent(gpointer data) {
  const int fd = GPOINTER_TO_INT(data);
  State& state = GetState();
  if (auto it = state.connections.find(fd); it != state.connections.end())
    it->second.silenceWatch = 0;  // removed by the return value
  CloseConnection(fd);
  return G_SOURCE_REMOVE;
}

gboolean OnListenReadable(gint fd, GIOCondition, gpointer);

gboolean OnBackoffOver(gpointer) {
  State& state = GetState();
  state.backoffWatch = 0;
  if (state.listenFd >= 0 && state.listenWatch == 0)
    state.listenWatch = g_unix_fd_add(state.listenFd, G_IO_IN, OnListenReadable, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean OnListenReadable(gint fd, GIOCondition, gpointer) {
  State& state = GetState();
  for (int i = 0; i < kAcceptsPerTurn; ++i) {
    const int conn = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (conn < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The connection stays in the backlog; try again a little later
        // rather than being woken for it at once, again and again.
        state.listenWatch = 0;
        state.backoffWatch = g_timeout_add(kBackoffMs, OnBackoffOver, nullptr);
        return G_SOURCE_REMOVE;
      }
      break;  // EAGAIN: the backlog is empty; anything else: the next turn
    }
    if (!PeerIsSameUser(conn)) {
      close(conn);
      continue;
    }
    // A second copy sends its wake right after connecting: mostly it is here
    // already and the connection ends at once.
    uint32_t message = 0;
    const ssize_t n = recv(conn, &message, sizeof(message), MSG_DONTWAIT | MSG_PEEK);
    if (n != -1 || errno != EAGAIN) {
      state.connections[conn];  // so that ReadWake finds and closes it
      ReadWake(conn);
      continue;
    }
    if (static_cast<int>(state.connections.size()) >= SingleInstance::kMaxConnections) {
      auto oldest = state.connections.begin();
      for (auto it = state.connections.begin(); it != state.connections.end(); ++it) {
        if (it->second.serial < oldest->second.serial)
          oldest = it;
      }
      CloseConnection(oldest->first);
    }
    Connection& c = state.connections[conn];
    c.serial = ++state.accepted;
    // The wake may not have arrived yet; read it when it does (or the peer
    // hangs up), unless the peer stays silent for too long.
    c.ioWatch = g_unix_fd_add(conn, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                              OnConnectionReadable, nullptr);
    c.silenceWatch = g_timeout_add(static_cast<guint>(SingleInstance::kSilenceLimit.count()),
                                   OnConnectionSilent, GINT_TO_POINTER(conn));
  }
  return G_SOURCE_CONTINUE;
}

void SendWake(const SocketAddress& addr) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return;
  int rc = connect(fd, addr.get(), addr.size());
  // The running copy's backlog is full: give it a second, then give up.
  for (int i = 0; i < 20 && rc != 0 && errno == EAGAIN; ++i) {
    poll(nullptr, 0, 50);
    rc = connect(fd, addr.get(), addr.size());
  }
  if (rc == 0 && PeerIsSameUser(fd)) {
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
  std::string name = kInstanceGuid;
  if (const char* tag = std::getenv("LANTERNA_INSTANCE_TAG"); tag && *tag) {
    name += ".";
    name += tag;
  }
  return name;
}

fs::path SingleInstance::Folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    if (IsPrivateFolder(runtime))
      return runtime;
  }
  return FallbackFolder();
}

SingleInstance::Outcome SingleInstance::Claim(const std::string& requested) {
  State& state = GetState();
  if (state.lockFd >= 0)
    return Outcome::kFirst;
  const std::string name = requested.empty() ? DefaultName() : requested;
  const fs::path folder = Folder();
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) {
    std::fprintf(stderr, "Lanterna3: no private folder for the single-instance name\n");
    return Outcome::kFirst;  // run rather than refuse
  }
  const SocketAddress addr(folder, name);
  if (!addr.ok())
    return Outcome::kFirst;
  const std::string socketPath = (folder / name).string();
  const std::string lockPath = socketPath + ".lock";
  const int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0)
    return Outcome::kFirst;
  if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(lockFd);
    if (err == EWOULDBLOCK) {
      SendWake(addr);
      return Outcome::kAnotherRuns;
    }
    return Outcome::kFirst;
  }
  state.lockFd = lockFd;
  state.socketPath = socketPath;
  // A socket file left by a copy that ended without giving up the name.
  unlink(socketPath.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return Outcome::kFirst;  // holds the lock; nobody can be woken
  if (bind(fd, addr.get(), addr.size()) != 0 || listen(fd, kBacklog) != 0) {
    close(fd);
    return Outcome::kFirst;
  }
  state.listenFd = fd;
  state.listenWatch = g_unix_fd_add(fd, G_IO_IN, OnListenReadable, nullptr);
  return Outcome::kFirst;
}

void SingleInstance::SetWakeHandler(std::function<void()> handler) {
  GetState().handler = std::move(handler);
}

void SingleInstance::Release() {
  State& state = GetState();
  while (!state.connections.empty())
    CloseConnection(state.connections.begin()->first);
  if (state.listenWatch != 0) {
    g_source_remove(state.listenWatch);
    state.listenWatch = 0;
  }
  if (state.backoffWatch != 0) {
    g_source_remove(state.backoffWatch);
    state.backoffWatch = 0;
  }
  if (state.listenFd >= 0) {
    close(state.listenFd);
    state.listenFd = -1;
  }
  if (state.lockFd >= 0) {
    // The socket file goes while the lock is still held, so that it never
    // removes the socket of a copy that started meanwhile.
    unlink(state.socketPath.c_str());
    close(state.lockFd);
    state.lockFd = -1;
  }
  state.socketPath.clear();
}

bool SingleInstance::IsClaimed() {
  return GetState().lockFd >= 0;
}

}  // namespace lanterna

// The tray icon on a session bus with a tray host: a stand-in
// StatusNotifierWatcher (on a connection of its own, served by its own thread,
// as a desktop's would be) records the icon's registration; the test then reads
// the icon's properties and clicks its menu over D-Bus (com.canonical.dbusmenu),
// as a tray host does. Each test has a session bus of its own (a dbus-daemon it
// starts): on a shared bus every other process's main window registers its icon
// with the stand-in too, and another process's watcher is a tray host for this one.
#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/app_context.h"
#include "client/kit/tray_icon.h"
#include "client/platform/testing/main_loop.h"
#include "client/platform/testing/scoped_env.h"
#include "client/ui/frame_wnd.h"
#include "client/ui/message_dlg.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;

// A bare session bus: a dbus-daemon with no services to start, listening in a
// folder of its own, named by DBUS_SESSION_BUS_ADDRESS while it lives. The
// process's own session connection (the one the tray icon uses) is made on it
// and held, and closed before the daemon ends (a shared connection whose bus
// goes would end the process).
class PrivateSessionBus {
 public:
  // Any failure sets error_ and returns early; each member keeps its empty or zero value until it
  // is set, so the destructor undoes only what was made.
  PrivateSessionBus() {
    // g_dir_make_tmp replaces XXXXXX to make a fresh folder, so the socket of each bus lives apart
    // from those of other runs.
    gchar* made = g_dir_make_tmp("lanterna_bus_XXXXXX", nullptr);
    if (made == nullptr) {
      error_ = "no temporary folder";
      return;
    }
    dir_ = made;
    g_free(made);
    const fs::path config = dir_ / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type>"
                          << "<listen>unix:dir=" << dir_.string() << "</listen>"
                          << "<auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    const std::string configArg = "--config-file=" + config.string();
    // --nofork keeps the daemon as the spawned child, so pid_ can be signalled and reaped;
    // --print-address writes the address to stdout, which is read through the pipe out.
    const char* argv[] = {"dbus-daemon", configArg.c_str(), "--nofork", "--print-address", nullptr};
    int out = -1;
    GError* spawnError = nullptr;
    // DO_NOT_REAP_CHILD leaves the reaping to the destructor's waitpid calls.
    if (!g_spawn_async_with_pipes(
            nullptr, const_cast<gchar**>(argv), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
            nullptr, &pid_, nullptr, &out, nullptr, &spawnError)) {
      error_ = std::string("dbus-daemon does not start: ") + spawnError->message;
      g_error_free(spawnError);
      return;
    }
    // The daemon prints its address once it listens; it gets ten seconds.
    std::string address;
    // One deadline covers all reads: each poll waits only for what is left of the ten seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (address.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd p{out, POLLIN, 0};
      // A timeout, a poll error or EOF ends the wait; partial reads are appended until a newline
      // arrives.
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
        break;
      char buffer[256];
      const ssize_t n = read(out, buffer, sizeof buffer);
      if (n <= 0)
        break;
      address.append(buffer, static_cast<size_t>(n));
    }
    close(out);
    if (address.find('\n') == std::string::npos) {
      error_ = "dbus-daemon printed no address within 10 s";
      return;
    }
    // The address is the first line, without its newline.
    address.resize(address.find('\n'));
    // This is set before g_bus_get_sync, which finds the session bus through this variable; env_
    // keeps it set until the bus object goes.
    env_.Set("DBUS_SESSION_BUS_ADDRESS", address);
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // g_bus_get_sync hands back the process-wide shared connection, which may still belong to an
    // earlier bus; matching its guid against the guid= in this daemon's address proves it is on
    // this one.
    if (connection_ == nullptr ||
        address.find(std::string("guid=") + g_dbus_connection_get_guid(connection_)) ==
            std::string::npos) {
      error_ =
          "the process's session connection is not on the test's bus (it stays on an earlier "
          "test's bus while a library holds it: run one tray test per process)";
      return;
    }
    // With exit-on-close off, the daemon going away does not end the test process.
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
  }
  ~PrivateSessionBus() {
    // Order matters: the connection is closed and released before the daemon is signalled, and the
    // folder is removed last.
    if (connection_ != nullptr) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      // The connection goes once the main loop has let go of it too, so that
      // the next bus of this process gets a connection of its own. (Where a
      // library still holds it, the next tray test in this process fails
      // plainly in its set-up.)
      GWeakRef alive;
      // The weak reference shows when the last reference, including any held by the main loop, is
      // gone; the loop runs for up to 2000 ms waiting for that.
      g_weak_ref_init(&alive, connection_);
      g_object_unref(connection_);
      testing::RunUntil(
          [&] {
            GObject* held = static_cast<GObject*>(g_weak_ref_get(&alive));
            if (held == nullptr)
              return true;
            g_object_unref(held);
            return false;
          },
          2000);
      g_weak_ref_clear(&alive);
    }
    if (pid_ > 0) {
      // SIGTERM, then up to 100 checks 20 ms apart (two seconds) for the exit; a daemon still
      // running after that is killed and waited for.
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        g_usleep(20000);
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      g_spawn_close_pid(pid_);
    }
    if (!dir_.empty()) {
      std::error_code ignored;
      // The error_code overload keeps remove_all from throwing inside a destructor.
      fs::remove_all(dir_, ignored);
    }
  }
  // A copy would close the same connection and end the same daemon a second time.
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // "" once the bus runs and the process's session connection is on it.
  const std::string& Error() const { return error_; }
  // This process's unique name on the bus (the tray icon's sender).
  std::string OwnName() const {
    // Empty when set-up failed before a connection was made.
    return connection_ != nullptr ? g_dbus_connection_get_unique_name(connection_) : "";
  }

 private:
  fs::path dir_;
  GPid pid_ = 0;
  // Members are destroyed after the destructor body, so DBUS_SESSION_BUS_ADDRESS stays set while
  // the connection is closed.
  testing::ScopedEnv env_;
  GDBusConnection* connection_ = nullptr;
  std::string error_;
};

// Introspection data for the served interface. OnCall records only RegisterStatusNotifierItem;
// RegisterStatusNotifierHost is accepted and ignored; OnGet answers the three read-only
// properties.
constexpr char kWatcherXml[] = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)";

// One registration: sender is the caller's unique bus name, path the object path it passed in.
struct RegisteredItem {
  std::string sender;
  std::string path;
};

// A watcher that runs on its own thread, with its own main context and its own non-shared
// connection, so it keeps answering while the UI thread waits on calls. It owns the watcher's
// well-known name; construction blocks until that name is owned or lost.
class FakeWatcher {
 public:
  FakeWatcher() {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups; Finish moves state_ off kStarting.
    ready_.wait(lock, [this] { return state_ != kStarting; });
  }
  ~FakeWatcher() {
    // The quit is queued to the watcher's own context and runs on its thread; join then waits for
    // Run's clean-up.
    if (loop_ != nullptr)
      g_main_context_invoke(
          context_,
          [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop_);
    thread_.join();
  }
  bool Running() const { return state_ == kRunning; }
  GDBusConnection* Connection() const { return connection_; }
  // The icon that this sender registered last.
  std::optional<RegisteredItem> ItemOf(const std::string& sender) {
    // The search runs newest first, so a later registration from the same sender wins.
    std::lock_guard lock(mutex_);
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
      if (it->sender == sender)
        return *it;
    }
    return std::nullopt;
  }

 private:
  enum State { kStarting, kRunning, kFailed };

  void Run() {
    context_ = g_main_context_new();
    // With the context pushed as thread default, the connection and the name-owner callbacks made
    // in Start dispatch on this thread.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    // Start only begins owning the name; the loop has to run before the acquired or lost callback
    // can set the state.
    if (Start()) {
      g_main_loop_run(loop_);
    } else {
      // Wakes the constructor, which would otherwise wait forever.
      Finish(kFailed);
    }
    // Teardown order: the name is released, the object unregistered, then the connection closed
    // and released.
    if (ownerId_ != 0)
      g_bus_unown_name(ownerId_);
    if (objectId_ != 0)
      g_dbus_connection_unregister_object(connection_, objectId_);
    if (connection_ != nullptr) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      fprintf(stderr, "DEBUG refcount before unref %u\n", G_OBJECT(connection_)->ref_count);
      GWeakRef w;
      g_weak_ref_init(&w, connection_);
      g_object_unref(connection_);
      for (int i = 0; i < 50; ++i) {
        GObject* o = (GObject*)g_weak_ref_get(&w);
        if (!o) {
          fprintf(stderr, "DEBUG gone after %d\n", i);
          break;
        }
        fprintf(stderr, "DEBUG alive rc=%u\n", o->ref_count);
        g_object_unref(o);
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(20000);
      }
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  bool Start() {
    // Reads DBUS_SESSION_BUS_ADDRESS as PrivateSessionBus set it, so the watcher joins the test's
    // bus.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address == nullptr)
      return false;
    // A connection of its own rather than the shared one; MESSAGE_BUS_CONNECTION makes it register
    // with the bus and get a unique name.
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (connection_ == nullptr)
      return false;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    // Static, so the table outlives the registration; there is no set-property handler because
    // every property is read-only.
    static const GDBusInterfaceVTable vtable = {
        &FakeWatcher::OnCall, &FakeWatcher::OnGet, nullptr, {}};
    objectId_ =
        g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
    // The node can go right away: the registration holds its own reference to the interface info.
    g_dbus_node_info_unref(node);
    if (objectId_ == 0)
      return false;
    // The acquired or lost callback fires on this thread's context once the loop runs; either one
    // ends the constructor's wait.
    ownerId_ = g_bus_own_name_on_connection(
        connection_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<FakeWatcher*>(self)->Finish(kRunning);
        },
        [](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<FakeWatcher*>(self)->Finish(kFailed);
        },
        this, nullptr);
    return true;
  }

  void Finish(State state) {
    std::lock_guard lock(mutex_);
    // Only the first outcome counts: losing the name after it was acquired leaves kRunning in
    // place.
    if (state_ == kStarting) {
      state_ = state;
      ready_.notify_all();
    }
  }

  static void OnCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<FakeWatcher*>(data);
    // Every other method, RegisterStatusNotifierHost included, just gets an empty reply.
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* path = nullptr;
      // &s borrows the string from parameters; it is copied into the std::string before the
      // handler returns.
      g_variant_get(parameters, "(&s)", &path);
      std::lock_guard lock(self->mutex_);
      self->items_.push_back({sender, path});
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* OnGet(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* property, GError**, gpointer data) {
    auto* self = static_cast<FakeWatcher*>(data);
    // A host is always reported present, with protocol version 0; every other property name gets
    // the item list, each entry the sender joined to the path, for example ":1.5" and "/x" give
    // ":1.5/x".
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
      return g_variant_new_boolean(TRUE);
    if (g_strcmp0(property, "ProtocolVersion") == 0)
      return g_variant_new_int32(0);
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    std::lock_guard lock(self->mutex_);
    for (const RegisteredItem& item : self->items_)
      g_variant_builder_add(&items, "s", (item.sender + item.path).c_str());
    return g_variant_builder_end(&items);
  }

  std::thread thread_;
  // Guards state_ and items_, which the watcher thread writes and the test thread reads.
  std::mutex mutex_;
  std::condition_variable ready_;
  State state_ = kStarting;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  guint objectId_ = 0;
  guint ownerId_ = 0;
  std::vector<RegisteredItem> items_;
};

// A property of the icon, read as a tray host does (on the watcher's connection,
// from another thread, while the UI thread keeps serving the icon).
GVariant* CallOnBus(GDBusConnection* bus, const RegisteredItem& item, const std::string& path,
                    const char* interface, const char* method, GVariant* parameters,
                    const GVariantType* reply) {
  // The call runs on another thread because the icon answers from the UI thread's loop; a
  // synchronous call made on this thread would block the very loop that has to reply.
  auto call = std::async(std::launch::async, [=] {
    return g_dbus_connection_call_sync(bus, item.sender.c_str(), path.c_str(), interface, method,
                                       parameters, reply, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                       nullptr);
  });
  // The main loop keeps serving the icon until the call is done; the call's own 5000 ms timeout
  // ends it before the 10 s limit here, so get() does not block.
  testing::RunUntil(
      [&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
  // Null on any failure, because the error is discarded.
  return call.get();
}

std::string StringProperty(GDBusConnection* bus, const RegisteredItem& item, const char* name) {
  GVariant* reply =
      CallOnBus(bus, item, item.path, "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"));
  if (reply == nullptr)
    return "<no answer>";
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::string text = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

// The menu entry's id with this label, searched through a dbusmenu layout.
int FindMenuId(GVariant* layout, const std::string& label) {
  // Depth-first: this node's label is checked first, then each child in order until one matches;
  // -1 when no node carries the label.
  gint32 id = 0;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  // A layout node is (id, properties, children), each child a variant wrapping a node of the same
  // shape.
  g_variant_get(layout, "(i@a{sv}@av)", &id, &properties, &children);
  int found = -1;
  const gchar* text = nullptr;
  // A node without a string label is skipped.
  if (g_variant_lookup(properties, "label", "&s", &text) && label == text)
    found = id;
  for (gsize i = 0; found < 0 && i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    // Each child is boxed in a variant and unwrapped before the recursion.
    GVariant* child = g_variant_get_variant(boxed);
    found = FindMenuId(child, label);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(properties);
  g_variant_unref(children);
  return found;
}

// Records system commands like the other test frames but keeps the base HasTrayHost, so the tray
// state comes from the real check on the bus.
class TrayFrame : public CFrameWnd {
 public:
  std::vector<WPARAM> commands;

 protected:
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
    if (msg == WM_SYSCOMMAND)
      commands.push_back(wParam);
    return CFrameWnd::HandleCustomMessage(msg, wParam, lParam, handled);
  }
};

class FrameTrayTest : public ::testing::Test {
 protected:
  // Each test gets a new bus; set-up fails when the bus or the process's connection to it is not
  // ready.
  void SetUp() override { ASSERT_EQ(bus_.Error(), ""); }
  PrivateSessionBus bus_;
};

TEST_F(FrameTrayTest, NoTrayHostOnABareSessionBus) {
  // Nothing owns the watcher name on a fresh bus.
  EXPECT_FALSE(CTrayIcon::HostPresent());
}

TEST_F(FrameTrayTest, IconRegistersWithTheHostAndItsMenuWorks) {
  FakeWatcher watcher;
  ASSERT_TRUE(watcher.Running()) << "the stand-in watcher does not get its name on the test's bus";
  EXPECT_TRUE(CTrayIcon::HostPresent());

  AppContext app{{u"prog"}, Settings::Defaults()};
  // With a host present, noClose hides the window into the tray instead of asking.
  app.client->noClose = true;
  SetApp(&app);
  TrayFrame frame;
  ASSERT_NE(frame.CreateMainWindow(), 0u) << frame.GetSkinError();
  // The icon registers through this process's shared connection, so its sender is that
  // connection's unique name.
  const std::string self = bus_.OwnName();
  ASSERT_TRUE(testing::RunUntil([&] { return watcher.ItemOf(self).has_value(); }, 10000))
      << "the icon registers with the watcher";
  const RegisteredItem item = *watcher.ItemOf(self);
  // Calls go through the watcher's separate connection, as they would from another process.
  GDBusConnection* bus = watcher.Connection();
  EXPECT_EQ(StringProperty(bus, item, "Title"), "Lanterna3");
  EXPECT_EQ(StringProperty(bus, item, "Status"), "Active");

  // With a tray host, noClose hides the window into the tray.
  frame.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(frame.IsVisible());

  // The host's click on "打开窗口" brings it back to the front.
  GVariant* menuPath =
      CallOnBus(bus, item, item.path, "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"));
  ASSERT_NE(menuPath, nullptr);
  GVariant* pathValue = nullptr;
  g_variant_get(menuPath, "(v)", &pathValue);
  const std::string menu = g_variant_get_string(pathValue, nullptr);
  g_variant_unref(pathValue);
  g_variant_unref(menuPath);

  // GetLayout with parent 0, depth -1 for the whole tree and no property filter; the reply is the
  // revision followed by the root node.
  GVariant* layout = CallOnBus(bus, item, menu, "com.canonical.dbusmenu", "GetLayout",
                               g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                               G_VARIANT_TYPE("(u(ia{sv}av))"));
  ASSERT_NE(layout, nullptr);
  // Child 0 is the revision, child 1 the root node.
  GVariant* root = g_variant_get_child_value(layout, 1);
  const int open = FindMenuId(root, "打开窗口");
  const int exit = FindMenuId(root, "退出程序");
  g_variant_unref(root);
  g_variant_unref(layout);
  // Greater than 0 because 0 is the id of the root asked for, not of an entry.
  ASSERT_GT(open, 0);
  ASSERT_GT(exit, 0);

  frame.commands.clear();
  // Event takes the entry id, the event name, a data value and a timestamp.
  GVariant* done =
      CallOnBus(bus, item, menu, "com.canonical.dbusmenu", "Event",
                g_variant_new("(isvu)", open, "clicked", g_variant_new_int32(0), 0u), nullptr);
  if (done != nullptr)
    g_variant_unref(done);
  EXPECT_TRUE(testing::RunUntil([&] { return frame.IsVisible(); }, 5000));
  // The window comes back with a single SC_MINIMIZE system command.
  EXPECT_EQ(frame.commands, std::vector<WPARAM>{SC_MINIMIZE}) << "the bring-to-front step";

  // Activating the icon itself (a host's middle click) does the same.
  frame.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_FALSE(frame.IsVisible());
  // SecondaryActivate takes x and y; the position plays no part here.
  done = CallOnBus(bus, item, item.path, "org.kde.StatusNotifierItem", "SecondaryActivate",
                   g_variant_new("(ii)", 0, 0), nullptr);
  if (done != nullptr)
    g_variant_unref(done);
  EXPECT_TRUE(testing::RunUntil([&] { return frame.IsVisible(); }, 5000));

  // "退出程序" asks; a no keeps the client.
  g_timeout_add(
      5,
      [](gpointer) -> gboolean {
        CMessage* prompt = CMessage::Topmost();
        if (prompt == nullptr)
          return G_SOURCE_CONTINUE;
        prompt->Close(kMessageDismissed);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  done = CallOnBus(bus, item, menu, "com.canonical.dbusmenu", "Event",
                   g_variant_new("(isvu)", exit, "clicked", g_variant_new_int32(0), 0u), nullptr);
  if (done != nullptr)
    g_variant_unref(done);
  // Runs whatever the dismissed prompt left queued before the window is checked.
  PumpPendingMessages();
  EXPECT_TRUE(frame.IsWindow());

  frame.DestroyWindow();
  // Destroying the window also removes the tray icon.
  EXPECT_FALSE(frame.GetTray().IsCreated());
  SetApp(nullptr);
}

}  // namespace
}  // namespace lanterna

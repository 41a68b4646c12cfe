/*
 * Tests ShowInFolder against a fake file manager that takes the org.freedesktop.FileManager1 name
 * on the session bus. It also checks that items outside the client's folders never reach the bus.
 * The fixture makes its downloads folder one of the client's own through SetShellDownloadDir and
 * clears it after each test.
 */
#include "client/platform/show_in_folder.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/platform/shell.h"
#include "client/platform/testing/main_loop.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;

// Introspection data for the single ShowItems method, which takes a list of URIs and a startup id,
// matching the call ShowInFolder sends.
constexpr char kIntrospection[] =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/>"
    "</method></interface></node>";

// A file manager on the test's own session bus that records what it is asked to show.
class FakeFileManager {
 public:
  FakeFileManager() {
    // Without a session bus, every other member stays empty and the destructor releases nothing.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus_ == nullptr)
      return;
    node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeFileManager::OnCall, nullptr, nullptr, {}};
    object_ =
        g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1",
                                          node_->interfaces[0], &vtable, this, nullptr, nullptr);
    // Owning the name is asynchronous: OnOwned sets the flag, and the tests wait for it before
    // calling.
    owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.FileManager1",
                                          G_BUS_NAME_OWNER_FLAGS_NONE, &FakeFileManager::OnOwned,
                                          nullptr, this, nullptr);
  }
  // Each resource is released only if it was obtained, the name and the object before the
  // connection they belong to.
  ~FakeFileManager() {
    if (owner_ != 0)
      g_bus_unown_name(owner_);
    if (object_ != 0)
      g_dbus_connection_unregister_object(bus_, object_);
    if (node_ != nullptr)
      g_dbus_node_info_unref(node_);
    if (bus_ != nullptr)
      g_object_unref(bus_);
  }
  bool Available() const { return bus_ != nullptr; }
  bool owned = false;
  std::vector<std::string> shown;

 private:
  static void OnOwned(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<FakeFileManager*>(self)->owned = true;
  }
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer self) {
    if (g_strcmp0(method, "ShowItems") == 0) {
      GVariantIter* uris = nullptr;
      const gchar* startup = nullptr;
      // &s borrows the startup string from parameters rather than copying it; the URI iterator is
      // newly allocated and is freed below.
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      const gchar* uri = nullptr;
      while (g_variant_iter_next(uris, "&s", &uri))
        static_cast<FakeFileManager*>(self)->shown.emplace_back(uri);
      g_variant_iter_free(uris);
    }
    // Every call gets an empty reply, so ShowInFolder's callback sees success and does not fall
    // back to opening the folder.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint object_ = 0;
  guint owner_ = 0;
};

class ShowInFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("show_in_folder_" + std::to_string(getpid()));
    fs::create_directories(dir_ / "downloads");
    SetShellDownloadDir(dir_ / "downloads");
    std::ofstream(dir_ / "downloads" / "Game 1.bin") << "x";
    std::ofstream(dir_ / "outside.bin") << "x";
  }
  void TearDown() override {
    SetShellDownloadDir({});
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(ShowInFolderTest, TheFileManagerIsAskedToShowTheFileSelected) {
  FakeFileManager manager;
  if (!manager.Available())
    GTEST_SKIP() << "no session bus: run under dbus-run-session";
  // RunUntil runs the main loop until the name is owned, and again until the asynchronous call has
  // been recorded.
  ASSERT_TRUE(testing::RunUntil([&] { return manager.owned; }));
  ASSERT_TRUE(ShowInFolder(dir_ / "downloads" / "Game 1.bin"));
  ASSERT_TRUE(testing::RunUntil([&] { return !manager.shown.empty(); }));
  // The URI is the resolved path with its space percent-encoded.
  EXPECT_EQ(manager.shown,
            std::vector<std::string>{"file://" + (dir_ / "downloads").string() + "/Game%201.bin"});
}

TEST_F(ShowInFolderTest, ItemsOutsideTheClientsFoldersOrMissingAreRefused) {
  // All four are refused before any bus call: a file outside the folders, a missing file, a path
  // escaping through "..", and a relative path.
  EXPECT_FALSE(ShowInFolder(dir_ / "outside.bin"));
  EXPECT_FALSE(ShowInFolder(dir_ / "downloads" / "missing.bin"));
  EXPECT_FALSE(ShowInFolder(dir_ / "downloads" / ".." / "outside.bin"));
  EXPECT_FALSE(ShowInFolder("relative.bin"));
}

}  // namespace
}  // namespace lanterna

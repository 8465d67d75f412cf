// The GTK launcher against this test's private session bus: revealing reaches the file
// manager's ShowItems, and named programs are waited for and their failures described.

#include <gio/gio.h>

#include <atomic>
#include <thread>

#include "backend_harness.h"
#include "platform/gtk/gtk_launcher.h"

namespace tarvelo::platform::testing {
namespace {

// Stands in for the file manager: owns org.freedesktop.FileManager1 on a connection of
// its own and records the items of every ShowItems call.
class FakeFileManager {
 public:
  // Parses the interface, opens a connection of its own, registers the object and only then asks
  // for the name. Registering first means the object is already in place once the name is owned.
  // The name is granted asynchronously, so callers spin until owned() is true.
  FakeFileManager() {
    // ShowItems takes an array of URI strings and a startup-id string and returns nothing.
    static const char* kInterface =
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
        "</interface></node>";
    info_ = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    connection_ = new_session_bus_connection();
    // Only method calls are handled; the interface declares no properties, so the getter and
    // setter slots stay null.
    static const GDBusInterfaceVTable kVTable = {&FakeFileManager::on_call, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                                      info_->interfaces[0], &kVTable, this, nullptr, nullptr);
    // The name-acquired callback sets owned_; the name-lost callback is null, so losing the name
    // is not recorded.
    owner_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                          [](GDBusConnection*, const char*, gpointer self) {
                                            static_cast<FakeFileManager*>(self)->owned_ = true;
                                          },
                                          nullptr, this, nullptr);
  }
  // Teardown runs in reverse order of setup: give up the name, unregister the object, close and
  // release the connection. The node info goes last because the registration used its interface.
  ~FakeFileManager() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(info_);
  }
  bool owned() const { return owned_; }
  // Holds one entry per ShowItems call, with the URIs in the order they were sent.
  std::vector<std::vector<std::string>> calls;

 private:
  // Method and interface names are not checked, because ShowItems is the only method the interface
  // declares.
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                      GDBusMethodInvocation* invocation, gpointer self) {
    GVariantIter* items = nullptr;
    const char* startup_id = nullptr;
    // "&s" borrows the startup id from `parameters` without copying it. The "as" part yields a new
    // iterator, which is freed below.
    g_variant_get(parameters, "(as&s)", &items, &startup_id);
    std::vector<std::string> uris;
    const char* uri = nullptr;
    while (g_variant_iter_next(items, "&s", &uri)) uris.emplace_back(uri);
    g_variant_iter_free(items);
    static_cast<FakeFileManager*>(self)->calls.push_back(std::move(uris));
    // A null return value sends an empty reply, so the caller's call completes.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GDBusNodeInfo* info_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  bool owned_ = false;
};

// Runs `work` on a worker thread, as the opener does, while this thread keeps the loop
// turning (the stand-in answers from it).
template <class Fn>
auto off_main_thread(Fn work) {
  // The optional lets the result be built on the worker even when its type has no default
  // constructor.
  std::optional<decltype(work())> result;
  // The flag is written on the worker and read here, so it must be atomic.
  std::atomic<bool> done = false;
  std::thread worker([&] {
    result.emplace(work());
    done = true;
  });
  // This thread keeps dispatching so the fake file manager can answer. The join below waits for
  // the worker even if the spin timed out.
  EXPECT_TRUE(spin_until([&] { return done.load(); }));
  worker.join();
  return std::move(*result);
}

TEST(GtkLauncher, RevealAsksTheFileManagerToShowTheItemsAsFileUris) {
  FakeFileManager file_manager;
  // Without an owner of the name, reveal would have no file manager to reach.
  ASSERT_TRUE(spin_until([&] { return file_manager.owned(); }));
  gtk::GtkLauncher launcher;
  // The space in the path must arrive percent-encoded as %20 in the file URI.
  auto shown = off_main_thread([&] { return launcher.reveal({"/tmp/a b.txt", "/usr/bin"}); });
  ASSERT_TRUE(shown.has_value()) << shown.error();
  EXPECT_EQ(file_manager.calls,
            (std::vector<std::vector<std::string>>{{"file:///tmp/a%20b.txt", "file:///usr/bin"}}));

  // Nothing to show: the file manager is not bothered.
  auto empty = off_main_thread([&] { return launcher.reveal({}); });
  // An empty list still succeeds, and the call count stays at the one call from above.
  EXPECT_TRUE(empty.has_value());
  EXPECT_EQ(file_manager.calls.size(), 1u);
}

TEST(GtkLauncher, ANamedProgramIsWaitedForAndItsFailureNamed) {
  gtk::GtkLauncher launcher;
  // The program "true" exits with status 0, which counts as success.
  EXPECT_TRUE(launcher.open_with("https://example.com/", "true").has_value());
  auto failed = launcher.open_with("https://example.com/", "false");
  ASSERT_FALSE(failed.has_value());
  // The error names the program by the full path found on PATH, so the expectation looks it up the
  // same way. The result must be released with g_free.
  char* false_path = g_find_program_in_path("false");
  EXPECT_EQ(failed.error(),
            "Launcher \"" + std::string(false_path) + "\" \"https://example.com/\" failed with exit status: 1");
  g_free(false_path);
  auto missing = launcher.open_with("https://example.com/", "no-such-program-tarvelo");
  ASSERT_FALSE(missing.has_value());
  // A program that cannot be found yields the system's not-found error text with its code, not a
  // launch-failure message.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tarvelo::platform::testing

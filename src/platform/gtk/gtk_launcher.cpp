#include "platform/gtk/gtk_launcher.h"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>

#include "platform/gtk/gobject_ref.h"

namespace tarvelo::platform::gtk {
namespace {

// The standard streams of started programs: the null device, opened once per launch.
class NullDevice {
 public:
  NullDevice() : fd_(::open("/dev/null", O_RDWR | O_CLOEXEC)) {}
  ~NullDevice() {
    if (fd_ >= 0) ::close(fd_);
  }
  NullDevice(const NullDevice&) = delete;
  NullDevice& operator=(const NullDevice&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() { g_clear_error(&error); }
  std::string message() const { return error ? error->message : "unknown error"; }
};

// Runs in the started program between fork and exec: a session of its own, so that it
// outlives this program's terminal and process group.
void new_session(gpointer) { ::setsid(); }

// GLib's spawn errors carry the errno they came from as their own codes.
std::string spawn_failure(const GError* error) {
  if (error != nullptr && error->domain == G_SPAWN_ERROR) {
    static constexpr std::pair<int, int> kCodes[] = {
        {G_SPAWN_ERROR_ACCES, EACCES}, {G_SPAWN_ERROR_PERM, EPERM},     {G_SPAWN_ERROR_TOO_BIG, E2BIG},
        {G_SPAWN_ERROR_NOEXEC, ENOEXEC}, {G_SPAWN_ERROR_NAMETOOLONG, ENAMETOOLONG}, {G_SPAWN_ERROR_NOENT, ENOENT},
        {G_SPAWN_ERROR_NOMEM, ENOMEM}, {G_SPAWN_ERROR_NOTDIR, ENOTDIR}, {G_SPAWN_ERROR_LOOP, ELOOP},
        {G_SPAWN_ERROR_TXTBUSY, ETXTBSY}, {G_SPAWN_ERROR_IO, EIO},      {G_SPAWN_ERROR_NFILE, ENFILE},
        {G_SPAWN_ERROR_MFILE, EMFILE}, {G_SPAWN_ERROR_INVAL, EINVAL},   {G_SPAWN_ERROR_ISDIR, EISDIR},
        {G_SPAWN_ERROR_LIBBAD, ELIBBAD}, {G_SPAWN_ERROR_FORK, EAGAIN}};
    for (const auto& [code, number] : kCodes) {
      if (error->code == code) return os_error(number);
    }
  }
  return error != nullptr ? error->message : "unknown error";
}

// `"arg" "arg" …`, each argument quoted with `"` and `\` escaped.
std::string quoted_command(const std::vector<std::string>& argv) {
  std::string out;
  for (const std::string& arg : argv) {
    if (!out.empty()) out += ' ';
    out += '"';
    for (char c : arg) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Waits for every started process; the first failure names the command.
std::expected<void, std::string> wait_all(const std::vector<GPid>& pids, const std::vector<std::string>& command) {
  std::optional<int> failure;
  for (GPid pid : pids) {
    int status = 0;
    pid_t waited;
    do {
      waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) return std::unexpected(os_error(errno));
    if (!failure && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) failure = status;
  }
  if (failure) return std::unexpected("Launcher " + quoted_command(command) + " failed with " + describe_status(*failure));
  return {};
}

bool has_scheme(const std::string& target) { return g_uri_peek_scheme(target.c_str()) != nullptr; }

// The target as GIO hands it to programs: a URI, or the file URI of a path.
std::string uri_of(const std::string& target) {
  if (has_scheme(target)) return target;
  auto file = GObjectRef<GFile>::adopt(g_file_new_for_path(target.c_str()));
  char* uri = g_file_get_uri(file.get());
  std::string out(uri);
  g_free(uri);
  return out;
}

// The program the desktop opens the target with: the handler of the URI's scheme, or of
// the file's type. Nothing when the desktop names none.
GObjectRef<GAppInfo> default_handler(const std::string& target) {
  if (char* scheme = g_uri_parse_scheme(target.c_str())) {
    // A file URI is opened by the file's type, like a path.
    bool is_file = g_ascii_strcasecmp(scheme, "file") == 0;
    GAppInfo* info = is_file ? nullptr : g_app_info_get_default_for_uri_scheme(scheme);
    g_free(scheme);
    if (!is_file) return GObjectRef<GAppInfo>::adopt(info);
  }
  auto file = GObjectRef<GFile>::adopt(has_scheme(target) ? g_file_new_for_uri(target.c_str())
                                                           : g_file_new_for_path(target.c_str()));
  return GObjectRef<GAppInfo>::adopt(g_file_query_default_handler(file.get(), nullptr, nullptr));
}

struct Launch {
  std::vector<GPid> pids;
  static void on_pid(GDesktopAppInfo*, GPid pid, gpointer self) { static_cast<Launch*>(self)->pids.push_back(pid); }
};

// Starts a desktop entry with `uri`. `wait`: keep the processes to wait for; otherwise
// GLib starts them through an intermediate process that exits at once, so they are
// nobody's children here, and each starts a session of its own.
std::expected<Launch, std::string> launch_entry(GDesktopAppInfo* info, const std::string& uri, bool wait) {
  NullDevice null;
  if (null.fd() < 0) return std::unexpected(os_error(errno));
  Launch launch;
  GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
  ErrorHolder error;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | (wait ? G_SPAWN_DO_NOT_REAP_CHILD : 0));
  if (!g_desktop_app_info_launch_uris_as_manager_with_fds(info, &uris, nullptr, flags, wait ? nullptr : new_session,
                                                          nullptr, &Launch::on_pid, &launch, null.fd(), null.fd(),
                                                          null.fd(), &error.error)) {
    return std::unexpected(spawn_failure(error.error));
  }
  return launch;
}

// Starts `argv` (its first element found on the PATH) with its streams on the null device.
std::expected<std::optional<GPid>, std::string> spawn(const std::vector<std::string>& argv, bool wait) {
  NullDevice null;
  if (null.fd() < 0) return std::unexpected(os_error(errno));
  std::vector<const char*> args;
  for (const auto& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  GPid pid = 0;
  ErrorHolder error;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | (wait ? G_SPAWN_DO_NOT_REAP_CHILD : 0));
  if (!g_spawn_async_with_pipes_and_fds(nullptr, args.data(), nullptr, flags, wait ? nullptr : new_session, nullptr,
                                        null.fd(), null.fd(), null.fd(), nullptr, nullptr, 0, &pid, nullptr, nullptr,
                                        nullptr, &error.error)) {
    return std::unexpected(spawn_failure(error.error));
  }
  if (!wait) return std::nullopt;
  return pid;
}

std::expected<void, std::string> show_in_file_manager(GDBusConnection* bus, const std::vector<std::string>& paths) {
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& path : paths) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) continue;
    g_variant_builder_add(&uris, "s", uri);
    g_free(uri);
  }
  ErrorHolder error;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                "org.freedesktop.FileManager1", "ShowItems",
                                                g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                                                nullptr, &error.error);
  if (reply == nullptr) return std::unexpected(error.message());
  g_variant_unref(reply);
  return {};
}

// The desktop portal opens the folder of each item (selecting it where the file manager
// can), one request per item.
std::expected<void, std::string> show_through_portal(GDBusConnection* bus, const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error(errno));
    auto fds = GObjectRef<GUnixFDList>::adopt(g_unix_fd_list_new_from_array(&fd, 1));  // takes the descriptor
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    ErrorHolder error;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.OpenURI",
        "OpenDirectory", g_variant_new("(sha{sv})", "", 0, &options), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, fds.get(),
        nullptr, nullptr, &error.error);
    if (reply == nullptr) return std::unexpected(error.message());
    g_variant_unref(reply);
  }
  return {};
}

}  // namespace

std::expected<void, std::string> GtkLauncher::open_default(const std::string& target) {
  // The program the desktop names, started as a desktop entry; else xdg-open decides.
  GObjectRef<GAppInfo> handler = default_handler(target);
  if (handler && G_IS_DESKTOP_APP_INFO(handler.get())) {
    if (launch_entry(G_DESKTOP_APP_INFO(handler.get()), uri_of(target), false)) return {};
  }
  auto started = spawn({"xdg-open", target}, false);
  if (!started) return std::unexpected(started.error());
  return {};
}

std::expected<void, std::string> GtkLauncher::open_with(const std::string& target, const std::string& program) {
  std::string id = program.ends_with(".desktop") ? program : program + ".desktop";
  // A desktop entry id with a path separator is not one; GIO would read it as a file.
  if (program.find('/') == std::string::npos) {
    auto entry = GObjectRef<GDesktopAppInfo>::adopt(g_desktop_app_info_new(id.c_str()));
    if (entry) {
      auto launch = launch_entry(entry.get(), uri_of(target), true);
      if (!launch) return std::unexpected(launch.error());
      return wait_all(launch->pids, {id, target});
    }
  }
  char* found = g_find_program_in_path(program.c_str());
  if (found == nullptr) return std::unexpected(os_error(ENOENT));
  std::vector<std::string> argv{found, target};
  g_free(found);
  auto pid = spawn(argv, true);
  if (!pid) return std::unexpected(pid.error());
  return wait_all({**pid}, argv);
}

std::expected<void, std::string> GtkLauncher::reveal(const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  auto bus = GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (bus) {
    if (show_in_file_manager(bus.get(), paths)) return {};
    if (show_through_portal(bus.get(), paths)) return {};
  }
  // No file manager takes the request: open each containing folder instead.
  std::set<std::string> folders;
  for (const auto& path : paths) {
    char* folder = g_path_get_dirname(path.c_str());
    folders.insert(folder);
    g_free(folder);
  }
  for (const auto& folder : folders) {
    if (auto opened = open_default(folder); !opened) return opened;
  }
  return {};
}

GtkLauncher& process_launcher() {
  static GtkLauncher launcher;
  return launcher;
}

}  // namespace tarvelo::platform::gtk

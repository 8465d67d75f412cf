#include "platform/gtk/xdg_folders.h"

#include <glib.h>

#include "support/paths/paths.h"

namespace tarvelo::platform::gtk {
namespace {

constexpr std::string_view kInstalledFolderName = "tarvelo";

std::optional<std::string> text(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> under(const std::optional<std::string>& base, std::string_view path) {
  if (!base) return std::nullopt;
  return paths::append(*base, path);
}

// A user folder of user-dirs.dirs. One set to the home folder itself is switched off, as
// xdg-user-dirs has it.
std::optional<std::string> user_folder(GUserDirectory which) {
  auto folder = text(g_get_user_special_dir(which));
  auto home = text(g_get_home_dir());
  if (folder && home && paths::normalize_lexically(*folder) == paths::normalize_lexically(*home)) {
    return std::nullopt;
  }
  return folder;
}

}  // namespace

std::optional<std::string> installed_resource_folder(const std::string& executable) {
  auto folder = paths::dirname(executable);
  if (!folder) return std::nullopt;
  auto name = paths::basename(*folder, std::nullopt);
  if (name && *name == "bin") {
    std::string share = paths::append(*folder, "../share/" + std::string(kInstalledFolderName));
    if (auto installed = paths::canonical_folder(share)) return installed;
  }
  return paths::canonical_folder(*folder);
}

std::optional<std::string> xdg_standard_folder(StandardFolder folder, std::string_view identifier) {
  auto home = text(g_get_home_dir());
  auto config = text(g_get_user_config_dir());
  auto data = text(g_get_user_data_dir());
  auto cache = text(g_get_user_cache_dir());
  switch (folder) {
    case StandardFolder::Audio: return user_folder(G_USER_DIRECTORY_MUSIC);
    case StandardFolder::Cache: return cache;
    case StandardFolder::Config: return config;
    // Linux has no roaming profiles: local data is the data folder.
    case StandardFolder::Data:
    case StandardFolder::LocalData: return data;
    case StandardFolder::Document: return user_folder(G_USER_DIRECTORY_DOCUMENTS);
    case StandardFolder::Download: return user_folder(G_USER_DIRECTORY_DOWNLOAD);
    case StandardFolder::Picture: return user_folder(G_USER_DIRECTORY_PICTURES);
    case StandardFolder::Public: return user_folder(G_USER_DIRECTORY_PUBLIC_SHARE);
    case StandardFolder::Video: return user_folder(G_USER_DIRECTORY_VIDEOS);
    case StandardFolder::Resource: {
      auto executable = paths::executable_path();
      return executable ? installed_resource_folder(*executable) : std::nullopt;
    }
    case StandardFolder::Temp: return text(g_get_tmp_dir());
    case StandardFolder::AppConfig: return under(config, identifier);
    case StandardFolder::AppData:
    case StandardFolder::AppLocalData: return under(data, identifier);
    case StandardFolder::AppCache: return under(cache, identifier);
    case StandardFolder::AppLog: return under(under(data, identifier), "logs");
    case StandardFolder::Desktop: return user_folder(G_USER_DIRECTORY_DESKTOP);
    // The XDG base directory specification's place for a user's own programs.
    case StandardFolder::Executable: return under(home, ".local/bin");
    // Where fontconfig looks for a user's fonts.
    case StandardFolder::Font: return under(data, "fonts");
    case StandardFolder::Home: return home;
    // GLib answers the cache folder when XDG_RUNTIME_DIR is not set; that is no runtime
    // folder (it survives log-outs), so only the variable counts.
    case StandardFolder::Runtime: {
      auto runtime = text(g_getenv("XDG_RUNTIME_DIR"));
      return runtime && paths::is_absolute(*runtime) ? runtime : std::nullopt;
    }
    case StandardFolder::Template: return user_folder(G_USER_DIRECTORY_TEMPLATES);
  }
  return std::nullopt;
}

}  // namespace tarvelo::platform::gtk

#pragma once
// The user's standard folders (home, documents, caches, the application's own folders...),
// as the system the program runs on places them. Each backend answers with its system's
// conventions; docs/standard-folders.md lists them side by side.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::platform {

// Numbered as pages name them.
enum class StandardFolder : std::uint8_t {
  Audio = 1,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,  // the folder of the files installed with the program
  Temp,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
};

inline constexpr int kFirstStandardFolder = 1;
inline constexpr int kLastStandardFolder = 23;

class StandardFolders {
 public:
  virtual ~StandardFolders() = default;
  // Any thread. The folder's absolute path; for the App… folders, the one of the application
  // `identifier`. Nothing when the system has no such folder or it cannot be found (no home
  // folder, for instance). Reads the environment and the user database; only the Resource
  // folder is looked up on disk.
  virtual std::optional<std::string> standard_folder(StandardFolder folder, std::string_view identifier) const = 0;
};

}  // namespace tarvelo::platform

// The headless backend's standard folders: macOS's places, from the home folder, the
// temporary folder and the executable's place.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/headless/mac_folders.h"

namespace tarvelo::platform::headless {
namespace {

namespace fs = std::filesystem;
// The App* folders use this identifier as the last part of their paths.
constexpr std::string_view kId = "com.example.app";

TEST(MacFolders, EveryCodeFromTheHomeFolder) {
  // With no executable given, Resource and Executable have no answer, and Temp is tmpdir exactly
  // as given, trailing slash included.
  UserFacts facts{.home = "/Users/ann", .tmpdir = "/var/folders/x/T/", .executable = std::nullopt};
  using enum StandardFolder;
  // Config, Data and LocalData all resolve to one place, and so do their App* forms. Runtime and
  // Template have no place under these facts.
  const std::pair<StandardFolder, std::optional<std::string>> cases[] = {
      {Audio, "/Users/ann/Music"},
      {Cache, "/Users/ann/Library/Caches"},
      {Config, "/Users/ann/Library/Application Support"},
      {Data, "/Users/ann/Library/Application Support"},
      {LocalData, "/Users/ann/Library/Application Support"},
      {Document, "/Users/ann/Documents"},
      {Download, "/Users/ann/Downloads"},
      {Picture, "/Users/ann/Pictures"},
      {Public, "/Users/ann/Public"},
      {Video, "/Users/ann/Movies"},
      {Resource, std::nullopt},
      {Temp, "/var/folders/x/T/"},
      {AppConfig, "/Users/ann/Library/Application Support/com.example.app"},
      {AppData, "/Users/ann/Library/Application Support/com.example.app"},
      {AppLocalData, "/Users/ann/Library/Application Support/com.example.app"},
      {AppCache, "/Users/ann/Library/Caches/com.example.app"},
      {AppLog, "/Users/ann/Library/Logs/com.example.app"},
      {Desktop, "/Users/ann/Desktop"},
      {Executable, std::nullopt},
      {Font, "/Users/ann/Library/Fonts"},
      {Home, "/Users/ann"},
      {Runtime, std::nullopt},
      {Template, std::nullopt},
  };
  ASSERT_EQ(std::size(cases), 23u);
  for (const auto& [folder, expected] : cases) {
    // On failure the folder is printed as its number.
    EXPECT_EQ(mac_standard_folder(folder, kId, facts), expected) << static_cast<int>(folder);
  }
  // No home folder: everything under it is unknown; the temporary folder has a default.
  UserFacts homeless{};
  EXPECT_EQ(mac_standard_folder(Home, kId, homeless), std::nullopt);
  EXPECT_EQ(mac_standard_folder(AppConfig, kId, homeless), std::nullopt);
  // Temp falls back to "/tmp" when the facts give no tmpdir.
  EXPECT_EQ(mac_standard_folder(Temp, kId, homeless), "/tmp");
}

TEST(MacFolders, ResourcesOfABundleElseBesideTheExecutable) {
  // A folder named after the process id keeps runs of this test apart.
  fs::path root = fs::temp_directory_path() / ("mac-folders-" + std::to_string(getpid()));
  fs::create_directories(root / "App.app/Contents/MacOS");
  fs::create_directories(root / "build");
  // The expected paths are built on the canonical root, with symbolic links in the temporary path
  // resolved, so mac_standard_folder must return resolved paths.
  std::string real_root = fs::canonical(root).string();
  auto resource = [](const std::string& executable) {
    return mac_standard_folder(StandardFolder::Resource, kId, UserFacts{.executable = executable});
  };
  // Outside a bundle, Resource is the executable's own folder.
  EXPECT_EQ(resource((root / "build/tarvelo").string()), real_root + "/build");
  // The bundle's Resources folder is created before the bundle case is checked. An executable in
  // Contents/MacOS then gets Contents/Resources.
  fs::create_directories(root / "App.app/Contents/Resources");
  EXPECT_EQ(resource((root / "App.app/Contents/MacOS/tarvelo").string()), real_root + "/App.app/Contents/Resources");
  // An executable whose folder does not exist gets no Resource.
  EXPECT_EQ(resource((root / "gone/tarvelo").string()), std::nullopt);
  fs::remove_all(root);
}

}  // namespace
}  // namespace tarvelo::platform::headless

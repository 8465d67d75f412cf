// Where the GTK backend finds the program's own files: an installed layout against a
// build folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/gtk/xdg_folders.h"

namespace tarvelo::platform::gtk {
namespace {

namespace fs = std::filesystem;

TEST(XdgFolders, InstalledFilesElseBesideTheExecutable) {
  fs::path root = fs::temp_directory_path() / ("xdg-folders-" + std::to_string(getpid()));
  fs::create_directories(root / "usr/bin");
  fs::create_directories(root / "build/bin");
  fs::create_directories(root / "build/src");
  fs::create_directories(root / "usr/share/tarvelo");
  const std::string real = fs::canonical(root).string();
  EXPECT_EQ(installed_resource_folder((root / "usr/bin/tarvelo").string()), real + "/usr/share/tarvelo");
  // A folder named bin without the share folder beside it, and any other folder, are
  // build folders.
  EXPECT_EQ(installed_resource_folder((root / "build/bin/tarvelo").string()), real + "/build/bin");
  EXPECT_EQ(installed_resource_folder((root / "build/src/tarvelo").string()), real + "/build/src");
  EXPECT_EQ(installed_resource_folder((root / "missing/tarvelo").string()), std::nullopt);
  fs::remove_all(root);
}

}  // namespace
}  // namespace tarvelo::platform::gtk

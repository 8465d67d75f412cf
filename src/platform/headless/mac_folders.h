#pragma once
// Where macOS keeps the user's standard folders, for the headless backend, which stands in
// for that system. Any thread.

#include <optional>
#include <string>
#include <string_view>

#include "platform/standard_folders.h"

namespace tarvelo::platform::headless {

// What the folders are computed from.
struct UserFacts {
  std::optional<std::string> home;    // HOME when set, else the user database
  std::optional<std::string> tmpdir;  // TMPDIR when set
  std::optional<std::string> executable;
};

// The facts of the running process.
UserFacts current_user_facts();

// The folder as macOS places it. The application bundle's resource folder is the
// executable's folder joined with "../Resources", made canonical; a program that does not
// run from a bundle (no such folder) has its files beside the executable.
std::optional<std::string> mac_standard_folder(StandardFolder folder, std::string_view identifier,
                                               const UserFacts& facts);

}  // namespace tarvelo::platform::headless

/*
 * Computes where macOS would place the user's standard folders, from a snapshot of facts about the
 * process. current_user_facts reads HOME (falling back to the user database), TMPDIR and the
 * executable path. mac_standard_folder maps each folder kind onto those facts and looks only at
 * the Resource folder on disk. The App… folders recurse to their base folder and append the
 * identifier, so a missing home makes them absent too.
 */
#include "platform/headless/mac_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "support/paths/paths.h"

namespace tarvelo::platform::headless {
namespace {

// A variable that is unset and one set to the empty string are both treated as absent, so an empty
// HOME falls through to the user database.
std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> home_from_user_database() {
  // sysconf returns -1 when the system gives no suggestion; a 16384-byte buffer is used then.
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  // getpwuid_r answers ERANGE when the buffer is too small, and the loop doubles it (16384, 32768,
  // …) until the entry fits or another result comes back.
  passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) buffer.resize(buffer.size() * 2);
  // A failed lookup or a user with no entry leaves found null; an empty home directory is treated
  // as none.
  if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  return std::string(found->pw_dir);
}

std::optional<std::string> under(const std::optional<std::string>& base, std::string_view path) {
  if (!base) return std::nullopt;
  return paths::append(*base, path);
}

std::optional<std::string> bundle_resources(const std::optional<std::string>& executable) {
  if (!executable) return std::nullopt;
  auto folder = paths::dirname(*executable);
  if (!folder) return std::nullopt;
  // For an executable in Contents/MacOS, this gives Contents/Resources; when that does not
  // resolve, the executable's own folder is used instead.
  if (auto bundled = paths::canonical_folder(paths::append(*folder, "../Resources"))) return bundled;
  return paths::canonical_folder(*folder);
}

}  // namespace

UserFacts current_user_facts() {
  UserFacts facts;
  facts.home = non_empty_env("HOME");
  if (!facts.home) facts.home = home_from_user_database();
  facts.tmpdir = non_empty_env("TMPDIR");
  facts.executable = paths::executable_path();
  return facts;
}

std::optional<std::string> mac_standard_folder(StandardFolder folder, std::string_view identifier,
                                               const UserFacts& facts) {
  const auto& home = facts.home;
  auto app = [&](std::optional<std::string> base) { return under(base, identifier); };
  switch (folder) {
    case StandardFolder::Audio: return under(home, "Music");
    case StandardFolder::Cache: return under(home, "Library/Caches");
    case StandardFolder::Config:
    case StandardFolder::Data:
    case StandardFolder::LocalData: return under(home, "Library/Application Support");
    case StandardFolder::Document: return under(home, "Documents");
    case StandardFolder::Download: return under(home, "Downloads");
    case StandardFolder::Picture: return under(home, "Pictures");
    case StandardFolder::Public: return under(home, "Public");
    case StandardFolder::Video: return under(home, "Movies");
    case StandardFolder::Resource: return bundle_resources(facts.executable);
    // An unset or empty TMPDIR yields "/tmp".
    case StandardFolder::Temp: return facts.tmpdir ? facts.tmpdir : std::optional<std::string>("/tmp");
    // With home "/Users/a" and identifier "app.id", this gives the Application Support folder
    // joined with "app.id".
    case StandardFolder::AppConfig: return app(mac_standard_folder(StandardFolder::Config, identifier, facts));
    case StandardFolder::AppData: return app(mac_standard_folder(StandardFolder::Data, identifier, facts));
    case StandardFolder::AppLocalData: return app(mac_standard_folder(StandardFolder::LocalData, identifier, facts));
    case StandardFolder::AppCache: return app(mac_standard_folder(StandardFolder::Cache, identifier, facts));
    // AppLog has no base case of its own, so it joins Library/Logs directly.
    case StandardFolder::AppLog: return app(under(home, "Library/Logs"));
    case StandardFolder::Desktop: return under(home, "Desktop");
    case StandardFolder::Executable: return std::nullopt;
    case StandardFolder::Font: return under(home, "Library/Fonts");
    case StandardFolder::Home: return home;
    case StandardFolder::Runtime: return std::nullopt;
    case StandardFolder::Template: return std::nullopt;
  }
  // Reached only for a value outside the enumerators, such as an integer cast outside 1 to 23.
  return std::nullopt;
}

}  // namespace tarvelo::platform::headless

#pragma once
// Lexical path computations with "/" as the separator, and the few facts of the running
// system that paths start from. Nothing here reads the file system except the functions
// at the end, which say so. Any thread.
//
// A path is read as components: an optional root ("/" at the start) and the names between
// separators. Repeated separators and "." names are not components. A "\" is an ordinary
// character of a name, but a name that ends with one is followed by no "/" when paths are
// put together again (see normalize).

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::paths {

inline constexpr std::string_view kNoParent = "path does not have a parent";
inline constexpr std::string_view kNoExtension = "path does not have an extension";
inline constexpr std::string_view kNoBasename = "path does not have a basename";

struct Components {
  bool root = false;
  std::vector<std::string_view> names;  // views into the path that was split
};

Components split(std::string_view path);

bool is_absolute(std::string_view path);

// Walks the components from the left: the root gives "/", ".." removes the last name of
// the result (none to remove: nothing happens, so leading ".." are lost), any other name
// is appended after a "/" unless the result is empty or ends with "/" or "\".
std::string normalize_lexically(std::string_view path);

// normalize_lexically, keeping what it would lose of the path's form: "." and ".." stay as
// they are, and a path that ends with a separator keeps one "/" at its end (as does a
// result that ends with "\"). An empty result stays empty (it never becomes the root).
// Idempotent.
std::string normalize(std::string_view path);

// Every non-empty element followed by "/" unless it ends with "/" or "\", all of them
// concatenated and normalised lexically; "." when that leaves nothing. Empty elements add
// nothing.
std::string join(std::span<const std::string> paths);

// `path` appended to `base`; an absolute `path` replaces `base`, an empty one adds nothing.
std::string append(std::string_view base, std::string_view path);

// `paths` appended in turn to `current` (an absolute folder), then normalised lexically.
std::string resolve(std::string_view current, std::span<const std::string> paths);

// The components without the last name. Fails with kNoParent when there is no name ("",
// "/", ".").
std::expected<std::string, std::string> dirname(std::string_view path);

// The text after the last dot of the last name. Fails with kNoExtension when there is no
// last name, it is "..", it has no dot, or its only dot is its first character.
std::expected<std::string, std::string> extname(std::string_view path);

// The last name, without `ext` when it ends with it. Fails with kNoBasename when there is
// no last name or it is "..".
std::expected<std::string, std::string> basename(std::string_view path, std::optional<std::string_view> ext);

// `path` made safe to put below a fixed folder, component by component: the root becomes
// "_root_" and ".." becomes "_up_", so the result never leaves the folder.
std::string confine(std::string_view path);

// The process's current folder, or the system's reason ("… (os error N)").
std::expected<std::string, std::string> current_folder();

// The absolute path of the running program's executable file; nothing when the system
// does not tell.
std::optional<std::string> executable_path();

// `path` with every symbolic link, "." and ".." resolved, when it names an existing folder.
std::optional<std::string> canonical_folder(const std::string& path);

}  // namespace tarvelo::paths

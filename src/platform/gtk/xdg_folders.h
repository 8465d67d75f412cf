#pragma once
// Where a Linux desktop keeps the user's standard folders: the XDG base directories and
// user folders, as GLib reads them (XDG_* variables, ~/.config/user-dirs.dirs). Any thread.

#include <optional>
#include <string>
#include <string_view>

#include "platform/standard_folders.h"

namespace tarvelo::platform::gtk {

// The folder's absolute path; nothing when the system has none (see
// docs/standard-folders.md).
std::optional<std::string> xdg_standard_folder(StandardFolder folder, std::string_view identifier);

// Where the program's own files are: "<prefix>/share/tarvelo" when the executable is
// installed as "<prefix>/bin/…" beside such a folder; otherwise (a build folder) the
// executable's own folder. Canonical.
std::optional<std::string> installed_resource_folder(const std::string& executable);

}  // namespace tarvelo::platform::gtk

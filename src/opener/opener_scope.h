#pragma once
// The opener's scope: which URLs and paths a page may open, and with which programs.
// Entries come from the permission table's scope values for the opener; they are parsed
// once and are immutable afterwards, so any thread may match against them.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "context/permissions/permission_table.h"
#include "support/patterns/glob.h"

namespace tarvelo::opener {

// Which opening program an entry accepts (its "app" member).
struct AppRule {
  enum class Kind {
    DefaultOnly,  // absent or null: only requests without a program
    Any,          // true
    Nothing,      // false
    Program,      // a string: exactly that program
  };
  Kind kind = Kind::DefaultOnly;
  std::string program;

  bool accepts(const std::optional<std::string>& with) const;
};

struct ScopeEntry {
  enum class Kind { Url, Path };
  Kind kind = Kind::Url;
  // Empty for a path entry whose leading variable could not be resolved: it matches nothing.
  std::optional<glob::Pattern> pattern;
  AppRule app;
};

struct Scope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

// Where path variables ("$HOME/…", "$APPDATA/…") lead. Read from the environment when the
// scope is parsed; an unset variable leaves the entries that use it without a path.
struct PathVariables {
  std::string identifier;  // the application's folder name inside the user's folders

  std::optional<std::string> resolve(std::string_view name) const;
};

// Parses one scope value. An object that is neither {"url": …} nor {"path": …} gives
// "data did not match any variant of untagged enum EntryRaw"; a bad "app" value "data did
// not match any variant of untagged enum Application"; a bad URL pattern the glob
// compiler's "Pattern syntax error near position …".
std::expected<ScopeEntry, std::string> parse_entry(const boost::json::value& value, const PathVariables& variables);

// The effective scope: the command's lists followed by the component's global lists.
std::expected<Scope, std::string> parse_scope(const std::vector<const context::ScopeLists*>& lists,
                                              const PathVariables& variables);

// Deny entries first, then allow entries, otherwise refused. URL entries only; the pattern
// sees the text exactly as received (case-sensitive, no normalisation).
bool allows_url(const Scope& scope, std::string_view url, const std::optional<std::string>& with);

// `path` is the path as it will be opened (symbolic links already followed). It must be
// matched by an allow path entry and by no deny path entry, and some allow path entry must
// accept `with`.
bool allows_path(const Scope& scope, std::string_view path, const std::optional<std::string>& with,
                 bool require_literal_leading_dot);

}  // namespace tarvelo::opener

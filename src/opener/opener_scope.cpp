/*
 * Parses the opener's permission scopes and judges requests against them. parse_scope turns each
 * allow and deny JSON entry into a ScopeEntry with a kind (Url or Path), a program rule and a
 * compiled glob. Path patterns that begin with a known $VARIABLE are expanded through
 * PathVariables, which reads the environment on each call. Both checks try deny entries before
 * allow entries, so a matching deny always wins. URLs need one allow entry that matches both text
 * and program, while paths need one path entry that matches and one that accepts the program, not
 * necessarily the same entry.
 */
#include "opener/opener_scope.h"

#include <algorithm>
#include <cstdlib>

namespace tarvelo::opener {
namespace {

namespace json = boost::json;

// Returned as-is whenever an entry, or its app value, has none of the accepted shapes.
constexpr std::string_view kEntryMismatch = "data did not match any variant of untagged enum EntryRaw";
constexpr std::string_view kAppMismatch = "data did not match any variant of untagged enum Application";

// Unset and empty are treated alike, so TMPDIR="" still falls back to /tmp.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// An absent or null value gives the default AppRule. true gives Any, false gives Nothing, and a
// string names the one program allowed. Numbers, arrays and objects fail.
std::expected<AppRule, std::string> parse_app(const json::value* value) {
  if (value == nullptr || value->is_null()) return AppRule{};
  if (value->is_bool()) return AppRule{value->get_bool() ? AppRule::Kind::Any : AppRule::Kind::Nothing, {}};
  if (value->is_string()) return AppRule{AppRule::Kind::Program, std::string(value->get_string())};
  return std::unexpected(std::string(kAppMismatch));
}

// "$NAME/rest" with a known NAME becomes the variable's directory and the rest; nothing
// when the variable has no value. Any other text is its own pattern.
std::optional<std::string> expand_path(std::string_view text, const PathVariables& variables) {
  if (!text.starts_with('$')) return std::string(text);
  std::size_t end = text.find('/');
  std::string_view name = text.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
  static constexpr std::string_view kKnown[] = {"HOME",   "TEMP",    "DATA",         "LOCALDATA", "CONFIG",
                                                "CACHE",  "APPDATA", "APPLOCALDATA", "APPCONFIG", "APPCACHE"};
  // An unknown name such as "$HOMEX/a" is kept as literal pattern text, not an error.
  if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown)) return std::string(text);
  auto directory = variables.resolve(name);
  // No value for the variable means no pattern, and parse_entry then leaves the entry without one,
  // so it matches nothing.
  if (!directory) return std::nullopt;
  std::string rest = end == std::string_view::npos ? std::string() : std::string(text.substr(end));
  // The directory the variable stands for is read literally by the glob.
  return glob::literal(*directory) + rest;
}

// An entry without a pattern never matches, whatever its kind.
bool matches(const ScopeEntry& entry, ScopeEntry::Kind kind, std::string_view text, glob::MatchOptions options) {
  return entry.kind == kind && entry.pattern && entry.pattern->matches(text, options);
}

}  // namespace

bool AppRule::accepts(const std::optional<std::string>& with) const {
  switch (kind) {
    case Kind::DefaultOnly: return !with.has_value();
    case Kind::Any: return true;
    case Kind::Nothing: return false;
    case Kind::Program: return with.has_value() && *with == program;
  }
  // Reached only by an enum value outside the listed kinds, which is refused.
  return false;
}

// The environment is read afresh on each call. Example: XDG_CONFIG_HOME unset and HOME=/home/u
// give CONFIG = /home/u/.config and APPCONFIG = /home/u/.config/ followed by the identifier. With
// HOME unset as well, both are null.
std::optional<std::string> PathVariables::resolve(std::string_view name) const {
  auto home = environment("HOME");
  auto under_home = [&](const char* variable, const char* fallback) -> std::optional<std::string> {
    if (auto set = environment(variable)) return set;
    if (!home) return std::nullopt;
    return *home + fallback;
  };
  auto for_app = [&](std::optional<std::string> base) -> std::optional<std::string> {
    if (!base) return std::nullopt;
    return *base + "/" + identifier;
  };
  if (name == "HOME") return home;
  // TEMP is never null, unlike every other variable.
  if (name == "TEMP") return environment("TMPDIR").value_or("/tmp");
  if (name == "DATA" || name == "LOCALDATA") return under_home("XDG_DATA_HOME", "/.local/share");
  if (name == "CONFIG") return under_home("XDG_CONFIG_HOME", "/.config");
  if (name == "CACHE") return under_home("XDG_CACHE_HOME", "/.cache");
  if (name == "APPDATA" || name == "APPLOCALDATA") return for_app(under_home("XDG_DATA_HOME", "/.local/share"));
  if (name == "APPCONFIG") return for_app(under_home("XDG_CONFIG_HOME", "/.config"));
  if (name == "APPCACHE") return for_app(under_home("XDG_CACHE_HOME", "/.cache"));
  return std::nullopt;
}

std::expected<ScopeEntry, std::string> parse_entry(const json::value& value, const PathVariables& variables) {
  const json::object* object = value.if_object();
  const json::value* url = object ? object->if_contains("url") : nullptr;
  const json::value* path = object ? object->if_contains("path") : nullptr;
  ScopeEntry entry;
  // A non-object has null url and path and fails here, so object is non-null below. When both
  // members are strings, url wins.
  if (url && url->is_string()) {
    entry.kind = ScopeEntry::Kind::Url;
  } else if (path && path->is_string()) {
    entry.kind = ScopeEntry::Kind::Path;
  } else {
    return std::unexpected(std::string(kEntryMismatch));
  }
  auto app = parse_app(object->if_contains("app"));
  if (!app) return std::unexpected(app.error());
  entry.app = std::move(*app);

  std::optional<std::string> pattern_text;
  if (entry.kind == ScopeEntry::Kind::Url) {
    pattern_text = std::string(url->get_string());
  } else {
    pattern_text = expand_path(path->get_string(), variables);
  }
  // A pattern that fails to compile fails the entry and with it the whole scope.
  if (pattern_text) {
    auto pattern = glob::Pattern::compile(*pattern_text);
    if (!pattern) return std::unexpected(pattern.error());
    entry.pattern = std::move(*pattern);
  }
  return entry;
}

std::expected<Scope, std::string> parse_scope(const std::vector<const context::ScopeLists*>& lists,
                                              const PathVariables& variables) {
  Scope scope;
  // Null lists are skipped. Within each list, allow entries are read before deny entries, and the
  // first bad entry fails everything.
  for (const context::ScopeLists* list : lists) {
    if (list == nullptr) continue;
    for (const auto& [values, into] : {std::pair{&list->allow, &scope.allow}, std::pair{&list->deny, &scope.deny}}) {
      for (const json::value& value : *values) {
        auto entry = parse_entry(value, variables);
        if (!entry) return std::unexpected(entry.error());
        into->push_back(std::move(*entry));
      }
    }
  }
  return scope;
}

bool allows_url(const Scope& scope, std::string_view url, const std::optional<std::string>& with) {
  // Separators are not literal here, so a `*` in a URL pattern can span '/'.
  const glob::MatchOptions exact{.case_sensitive = true};
  auto matches_url = [&](const ScopeEntry& entry) {
    return matches(entry, ScopeEntry::Kind::Url, url, exact) && entry.app.accepts(with);
  };
  // A deny entry blocks only when its app rule also accepts the requested program.
  for (const ScopeEntry& entry : scope.deny) {
    if (matches_url(entry)) return false;
  }
  for (const ScopeEntry& entry : scope.allow) {
    if (matches_url(entry)) return true;
  }
  return false;
}

bool allows_path(const Scope& scope, std::string_view path, const std::optional<std::string>& with,
                 bool require_literal_leading_dot) {
  // `*` stays within one directory; `**` crosses directories.
  const glob::MatchOptions options{.case_sensitive = true,
                                   .require_literal_separator = true,
                                   .require_literal_leading_dot = require_literal_leading_dot};
  // A matching deny path blocks whatever program is asked for.
  for (const ScopeEntry& entry : scope.deny) {
    if (matches(entry, ScopeEntry::Kind::Path, path, options)) return false;
  }
  bool matched = false;
  bool program_accepted = false;
  // The two flags are gathered across entries independently. If entry A matches the path but
  // refuses the program, and entry B accepts the program but does not match, the path is still
  // allowed. Url entries count towards neither flag.
  for (const ScopeEntry& entry : scope.allow) {
    if (entry.kind != ScopeEntry::Kind::Path) continue;
    matched = matched || matches(entry, ScopeEntry::Kind::Path, path, options);
    program_accepted = program_accepted || entry.app.accepts(with);
  }
  return matched && program_accepted;
}

}  // namespace tarvelo::opener

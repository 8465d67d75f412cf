#include "opener/opener_component.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

#include "bridge/command_table.h"
#include "opener/opener_scope.h"
#include "opener/scripts.h"
#include "shell/command_family.h"
#include "shell/services.h"
#include "support/json/reader.h"

namespace tarvelo::opener {
namespace {

using bridge::command;
using bridge::CommandResult;
using bridge::Invocation;
using bridge::Run;
using boost::json::value;

// The program name that means "the default program", as pages pass it.
constexpr std::string_view kInAppBrowser = "inAppBrowser";

std::expected<OpenerSettings, std::string> parse_settings(const value* settings) {
  OpenerSettings out;
  if (!settings || settings->is_null()) return out;
  if (!settings->is_object()) return std::unexpected(json::invalid_type(*settings, "struct Config"));
  json::ObjectReader reader(settings->get_object(), {"requireLiteralLeadingDot"});
  if (auto error = reader.unknown()) return std::unexpected(*error);
  if (auto error = reader.optional("requireLiteralLeadingDot", out.require_literal_leading_dot)) {
    return std::unexpected(*error);
  }
  return out;
}

// The absolute path with every symbolic link resolved, or the system's error.
std::expected<std::string, std::string> canonicalize(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(platform::os_error(errno));
  std::string out(resolved);
  ::free(resolved);
  return out;
}

std::string refusal(std::string_view what, std::string_view target, const std::optional<std::string>& with) {
  std::string text = "Not allowed to open " + std::string(what) + " " + std::string(target);
  if (with) text += " with " + *with;
  return text;
}

CommandResult done(const std::expected<void, std::string>& result) {
  if (!result) return std::unexpected(value(result.error()));
  return value(nullptr);
}

// A command family, so that its table is checked against the opener's permissions like
// every other family's.
class OpenerComponent final : public shell::CommandFamily {
 public:
  explicit OpenerComponent(OpenerOptions options) : CommandFamily("opener", commands(this)), options_(options) {}

 private:
  // The table; its handlers run on the task pool and only use what initialize() set.
  static std::vector<bridge::Command> commands(OpenerComponent* self) {
    return {
            command<std::string, std::optional<std::string>>(
                "open_url", Run::Async, {"url", "with"},
                [self](Invocation&, std::string url, std::optional<std::string> with) -> CommandResult {
                  auto scope = self->scope();
                  if (!scope) return std::unexpected(value(scope.error()));
                  if (!allows_url(**scope, url, with)) return std::unexpected(value(refusal("url", url, with)));
                  return done(self->open(url, with));
                }),
            command<std::string, std::optional<std::string>>(
                "open_path", Run::Async, {"path", "with"},
                [self](Invocation&, std::string path, std::optional<std::string> with) -> CommandResult {
                  auto scope = self->scope();
                  if (!scope) return std::unexpected(value(scope.error()));
                  // Judged, and opened, where its symbolic links lead.
                  std::string target = canonicalize(path).value_or(
                      std::filesystem::absolute(path).lexically_normal().string());
                  if (!allows_path(**scope, target, with, self->settings_.require_literal_leading_dot)) {
                    return std::unexpected(value(refusal("path", path, with)));
                  }
                  return done(self->open(target, with));
                }),
            command<std::vector<std::string>>(
                "reveal_item_in_dir", Run::Async, {"paths"},
                [self](Invocation&, std::vector<std::string> paths) -> CommandResult {
                  // Every path first: one that cannot be resolved shows nothing at all.
                  std::vector<std::string> canonical;
                  canonical.reserve(paths.size());
                  for (const std::string& path : paths) {
                    auto resolved = canonicalize(path);
                    if (!resolved) return std::unexpected(value(resolved.error()));
                    canonical.push_back(std::move(*resolved));
                  }
                  return done(self->launcher_->reveal(canonical));
                }),
    };
  }

 public:
  std::expected<void, std::string> initialize(shell::ComponentServices& services, const value* settings) override {
    if (launcher_) return {};
    auto parsed = parse_settings(settings);
    if (!parsed) return std::unexpected(parsed.error());
    settings_ = *parsed;
    launcher_ = &services.launcher;
    permissions_ = &services.context.permissions;
    variables_.identifier = services.context.config.identifier;
    return {};
  }

  std::optional<std::string> page_script() const override {
    if (!options_.open_links_externally) return std::nullopt;
    return std::string(scripts::link_click);
  }

 private:
  // The scope, parsed on first use and kept; a parse failure is every later call's error
  // too. Any thread.
  std::expected<const Scope*, std::string> scope() {
    std::call_once(scope_parsed_, [this] {
      // No grant of the table carries a command scope, so the global lists are all there is.
      scope_ = parse_scope({permissions_->global_scope("opener")}, variables_);
    });
    if (!*scope_) return std::unexpected(scope_->error());
    return &**scope_;
  }

  std::expected<void, std::string> open(const std::string& target, const std::optional<std::string>& with) {
    if (!with || *with == kInAppBrowser) return launcher_->open_default(target);
    return launcher_->open_with(target, *with);
  }

  OpenerOptions options_;
  OpenerSettings settings_;
  platform::Launcher* launcher_ = nullptr;  // set before any command arrives
  const context::PermissionTable* permissions_ = nullptr;
  PathVariables variables_;
  std::once_flag scope_parsed_;
  std::optional<std::expected<Scope, std::string>> scope_;
};

}  // namespace

std::unique_ptr<shell::Component> make_component(OpenerOptions options) {
  return std::make_unique<OpenerComponent>(options);
}

}  // namespace tarvelo::opener

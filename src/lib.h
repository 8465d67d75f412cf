#pragma once
// The program's start-up sequence. Main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "platform/platform.h"
#include "shell/application.h"
#include "shell/component.h"

namespace tarvelo {

inline constexpr int kFatalExitStatus = 101;

// The state collected before the run loop starts.
class ApplicationBuilder {
 public:
  // Adding a component first removes one of the same name, then appends the new one.
  void add_plugin(std::unique_ptr<shell::Component> component);
  std::vector<std::string> plugin_names() const;
  void set_setup(shell::SetupStep setup) { setup_ = std::move(setup); }

  std::vector<std::unique_ptr<shell::Component>> take_plugins() { return std::move(plugins_); }
  shell::SetupStep take_setup() { return std::move(setup_); }

 private:
  std::vector<std::unique_ptr<shell::Component>> plugins_;
  shell::SetupStep setup_ = [](shell::Application&) -> std::expected<void, std::string> { return {}; };
};

struct StartOptions {
  context::ContextSources context_sources = context::compiled_in_sources();
  // Receives each fatal start-up message (one line each); standard error by default.
  std::function<void(const std::string&)> report_fatal;
  // Told of the application once it is built, before the loop runs (tools and tests).
  std::function<void(shell::Application&)> on_built;
};

// Builds the context on a thread of its own with an 8 MiB stack; the error text is the
// whole fatal report.
std::expected<context::AppContext, std::string> build_context_on_thread(const context::ContextSources& sources);

// The arguments of the command line that are URLs, in order: the program takes nothing
// else from it (no toolkit options), and drops any other argument as it drops a URL that
// does not parse.
std::vector<std::string> url_arguments(int argc, const char* const* argv);

// Starts the application and runs it to the end; returns the process exit status.
int run(platform::Platform& platform, const StartOptions& options = {});

}  // namespace tarvelo

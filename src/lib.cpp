/*
 * Runs the program's start-up. url_arguments filters the command line. run makes a random invoke
 * key, collects the opener and deep-link plugins and a setup step in an ApplicationBuilder, and
 * builds the context on a large-stack thread. It then constructs the Application on the main
 * thread, installs the default menu, adds the built-in, channel and optional test components,
 * initialises them and runs the loop. Each start-up failure goes once through report_fatal and
 * ends with exit status 101.
 */
#include "lib.h"

#include <pthread.h>
#include <sys/random.h>

#include <array>
#include <cstring>
#include <iostream>
#include <optional>

#include "deeplink/deeplink_component.h"
#include "opener/opener_component.h"
#include "context/build_settings.h"
#include "shell/builtin_components.h"
#include "shell/commands/test_commands.h"
#include "shell/menu/default_menu.h"
#include "support/encoding/z85.h"
#include "support/url/url.h"

namespace tarvelo {

// argv[0] is skipped. Any other argument is kept only when Url::parse accepts it, and the rest are
// dropped without a message.
std::vector<std::string> url_arguments(int argc, const char* const* argv) {
  std::vector<std::string> urls;
  for (int i = 1; i < argc; ++i) {
    if (url::Url::parse(argv[i])) urls.emplace_back(argv[i]);
  }
  return urls;
}
namespace {

constexpr const char* kContextThreadName = "generated shell context creation";
// 8 * 1024 * 1024 bytes is the 8 MiB named in the thread-creation error.
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Shared between the caller and the worker thread. It lives on the caller's stack, which stays
// valid because the caller joins before returning. A result left as nullopt is reported as "no
// result".
struct ContextJob {
  const context::ContextSources* sources;
  std::optional<std::expected<context::AppContext, std::string>> result;
};

void* build_context_job(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  // Linux keeps 15 characters of a thread name; messages use the full one.
  pthread_setname_np(pthread_self(), std::string(kContextThreadName).substr(0, 15).c_str());
  // The only write to result; pthread_join in the caller orders it before the caller reads it.
  job->result = context::build_context(*job->sources);
  return nullptr;
}

// 16 random bytes, written as 20 characters of Z85.
std::expected<std::string, std::string> make_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  // On failure the errno text becomes part of the fatal message, and run stops before building
  // anything.
  if (getentropy(bytes.data(), bytes.size()) != 0) {
    return std::unexpected(std::string("failed to read the entropy source: ") + std::strerror(errno));
  }
  auto key = z85::encode(bytes);
  if (!key) return std::unexpected("failed to encode the invoke key");
  return *key;
}

}  // namespace

void ApplicationBuilder::add_plugin(std::unique_ptr<shell::Component> component) {
  // component->name() is read here, before the move on the next line, so the two steps cannot
  // swap. A replacement goes to the end, which changes its place in the order.
  std::erase_if(plugins_, [&](const auto& existing) { return existing->name() == component->name(); });
  plugins_.push_back(std::move(component));
}

std::vector<std::string> ApplicationBuilder::plugin_names() const {
  std::vector<std::string> names;
  for (const auto& plugin : plugins_) names.emplace_back(plugin->name());
  return names;
}

std::expected<context::AppContext, std::string> build_context_on_thread(const context::ContextSources& sources) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  ContextJob job{&sources, std::nullopt};
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, build_context_job, &job);
  // The attributes only matter to pthread_create, so they can be destroyed before the error check.
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    return std::unexpected(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error) +
                           " (os error " + std::to_string(error) + ")");
  }
  pthread_join(thread, nullptr);
  // Two failures are told apart: the worker left no result, or the context builder returned an
  // error, whose text becomes the cause.
  if (!job.result || !*job.result) {
    std::string cause = job.result ? job.result->error() : "no result";
    return std::unexpected("thread '" + std::string(kContextThreadName) + "' failed: " + cause +
                           "\nfailed to build the generated context");
  }
  return std::move(**job.result);
}

int run(platform::Platform& platform, const StartOptions& options) {
  // The fallback lambda is converted to the std::function type of report_fatal, so both branches
  // of the conditional share one type.
  auto report = options.report_fatal
                    ? options.report_fatal
                    : [](const std::string& line) { std::cerr << line << std::endl; };
  // Returns kFatalExitStatus so each failure site can write `return fatal(...)`.
  auto fatal = [&](const std::string& text) {
    report(text);
    return kFatalExitStatus;
  };

  // 1-4: the builder, its two plugins and the program's own setup step.
  auto invoke_key = make_invoke_key();
  if (!invoke_key) return fatal("error while running the application: " + invoke_key.error());
  ApplicationBuilder builder;
  builder.add_plugin(opener::make_component({.open_links_externally = true}));
  builder.add_plugin(deeplink::make_component());
  // A setup step that does nothing and always succeeds.
  builder.set_setup([](shell::Application&) -> std::expected<void, std::string> { return {}; });

  // 5: the context, on its own thread.
  auto context = build_context_on_thread(options.context_sources);
  // The error text is already the whole report, so it is passed on without the usual prefix.
  if (!context) return fatal(context.error());

  // 7-9: the default menu is chosen; the manager and the loop come next.
  if (!platform.is_main_thread()) return fatal("the event loop must be created on the main thread");
  // The Application is only built after the main-thread check, so the key and context are moved in
  // only when start-up can continue.
  shell::Application app(std::move(*context), std::move(*invoke_key), platform, builder.take_setup(), report);
  // Plugins are added in builder order. take_plugins leaves the builder without them, and they are
  // initialised later with the others.
  for (auto& plugin : builder.take_plugins()) app.add_component(std::move(plugin));

  // 10: the menu is installed before any component initialises.
  app.menus().set_app_menu(shell::build_default_menu_node(app.context(), app.menus().ids()));

  // 11: built-in families, each initialised as it joins; then the channel component.
  for (auto& builtin : shell::make_builtin_components(app.context())) {
    // Built-ins are initialised with null settings before they are added. A failure names the
    // component and stops start-up before the channel component is added.
    if (auto ready = builtin->initialize(app.services(), nullptr); !ready) {
      return fatal("error while running the application: failed to initialize plugin `" +
                   std::string(builtin->name()) + "`: " + ready.error());
    }
    app.add_component(std::move(builtin));
  }
  app.add_component(shell::make_channel_component());
  // Without the build setting, this branch is discarded at compile time.
  if constexpr (context::build_settings::kTestCommands) app.add_component(shell::make_test_commands());

  // 12: every component in store order, stopping at the first failure.
  if (auto initialized = app.initialize_components(); !initialized) {
    return fatal("error while running the application: " + initialized.error());
  }

  // Runs only after every component has initialised, and before the loop starts.
  if (options.on_built) options.on_built(app);
  // 13-14: the loop; windows are created when it reports ready.
  return app.run();
}

}  // namespace tarvelo

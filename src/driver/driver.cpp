/*
 * Drives the application over a line-based JSON protocol on top of the headless platform. A
 * detached reader thread takes one JSON object per input line and posts it to the platform's loop,
 * waiting until that operation reports done before reading the next line. handle dispatches on the
 * "op" field to simulated user and system actions. Everything the platform would have shown or
 * done, plus replies, errors and the final exit status, is written as one JSON object per output
 * line through emit, which a mutex serialises across threads. The Driver must be owned by a
 * shared_ptr, because its threads keep it alive through shared_from_this.
 */
#include "driver/driver.h"

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <boost/json.hpp>

#include "bridge/bridge.h"
#include "bridge/invoke.h"
#include "driver/base64.h"
#include "platform/headless/headless_platform.h"
#include "support/utf8.h"

namespace tarvelo::driver {
namespace {

namespace json = boost::json;
using platform::headless::HeadlessPlatform;

// Valid UTF-8 goes out as "body"; anything else is base64-encoded under "body_base64", so binary
// bodies survive JSON.
void put_body(json::object& object, std::string_view bytes) {
  if (utf8::is_valid(bytes)) {
    object["body"] = bytes;
  } else {
    object["body_base64"] = base64_encode(bytes);
  }
}

json::array headers_json(const platform::Headers& headers) {
  json::array out;
  // Each header becomes a two-element [name, value] array, which keeps the order and any repeated
  // names.
  for (const auto& [name, value] : headers) out.push_back(json::array{json::string(name), json::string(value)});
  return out;
}

json::value rect_json(const platform::Rect& rect) {
  return json::object{{"x", rect.origin.x}, {"y", rect.origin.y}, {"width", rect.size.width}, {"height", rect.size.height}};
}

json::value menu_item_json(const platform::MenuItem& item) {
  json::object out{{"id", item.id}, {"text", item.text}, {"enabled", item.enabled}};
  if (item.icon) {
    // A native icon is reported by its name; otherwise only the width and height of the pixel
    // image are given.
    out["icon"] = item.icon->native_name ? json::value(*item.icon->native_name)
                                         : json::value(json::object{{"width", item.icon->pixels->width},
                                                                    {"height", item.icon->pixels->height}});
  }
  // Submenus return here, before kind and accelerator are added, so only leaf items carry those
  // fields.
  if (item.type == platform::MenuItem::Type::Submenu) {
    json::array children;
    for (const auto& child : item.items) children.push_back(menu_item_json(child));
    out["items"] = std::move(children);
    return out;
  }
  if (item.type == platform::MenuItem::Type::Custom) {
    out["kind"] = "custom";
    if (item.checked) out["checked"] = *item.checked;
  } else {
    // Indexed by the numeric PredefinedKind value, so this list must follow that enumeration's
    // declaration order.
    static constexpr std::string_view kKinds[] = {
        "separator", "copy", "cut", "paste", "select-all", "undo", "redo", "minimize", "maximize",
        "fullscreen", "hide", "hide-others", "show-all", "close-window", "quit", "about", "services",
        "bring-all-to-front"};
    out["kind"] = kKinds[static_cast<int>(item.kind)];
  }
  if (item.accelerator) {
    const auto& a = *item.accelerator;
    // Modifiers always come in this fixed order before the key, so control and shift with the key
    // "Q" give "Control+Shift+Q".
    std::string text;
    if (a.control) text += "Control+";
    if (a.alt) text += "Alt+";
    if (a.shift) text += "Shift+";
    if (a.super) text += "Super+";
    if (a.primary) text += "Primary+";
    text += a.key;
    out["accelerator"] = text;
  }
  return out;
}

class Driver final : public platform::headless::Sink, public std::enable_shared_from_this<Driver> {
 public:
  Driver(std::shared_ptr<std::istream> input, std::ostream& output)
      : input_(std::move(input)), output_(output), platform_(this) {
    // Launch records arrive through this observer and may come from a thread other than the
    // loop's.
    platform_.headless_launcher().set_observer([this](const platform::headless::LaunchRecord& record) {
      on_launch(record);
    });
  }

  int run(StartOptions options, const sigset_t* termination_signals) {
    if (termination_signals != nullptr) {
      // The signals are blocked in every thread; this one takes them as they come and
      // hands each to the loop, as the "signal" operation does.
      std::thread([this, self = shared_from_this(), signals = *termination_signals] {
        for (;;) {
          int signal = 0;
          if (sigwait(&signals, &signal) != 0) return;
          platform_.post([this] { platform_.terminate(); });
        }
      }).detach();
    }
    auto on_built = options.on_built;
    // Records the application as soon as it is built, before the caller's own callback runs, so
    // settle can consult its bridge.
    options.on_built = [this, on_built](shell::Application& app) {
      app_ = &app;
      if (on_built) on_built(app);
    };
    // The reader may still be blocked reading when the run ends; it keeps the driver, and
    // with it the input, until it is done.
    std::thread reader([this, self = shared_from_this()] { read_input(); });
    reader.detach();
    // Blocks until the run ends; the status is then reported as an "exit" line.
    int status = tarvelo::run(platform_, options);
    emit(json::object{{"op", "exit"}, {"status", status}});
    return status;
  }

  // Sink
  void on_eval(std::string_view webview, std::string_view script) override {
    // Each sink callback becomes one output line, named after the event it reports.
    emit(json::object{{"op", "eval"}, {"webview", webview}, {"script", script}});
  }
  void on_load(std::string_view webview, std::string_view url) override {
    emit(json::object{{"op", "load"}, {"webview", webview}, {"url", url}});
  }
  void on_about(const platform::AboutPanel& about) override {
    json::object out{{"op", "about"}};
    if (about.name) out["name"] = *about.name;
    if (about.version) out["version"] = *about.version;
    emit(std::move(out));
  }
  void on_edit_command(std::string_view webview, std::string_view command) override {
    emit(json::object{{"op", "edit"}, {"webview", webview}, {"command", command}});
  }

  // What the desktop would have been asked to open or show; any thread.
  void on_launch(const platform::headless::LaunchRecord& record) {
    // Reveal lists its paths. Every other kind is reported as an open of the target, with the
    // program to open it when one is given. Paths and targets are forced to valid UTF-8 so they
    // can be serialised.
    if (record.kind == platform::headless::LaunchRecord::Kind::Reveal) {
      json::array paths;
      for (const auto& path : record.paths) paths.push_back(json::string(utf8::to_valid(path)));
      return emit(json::object{{"op", "reveal"}, {"paths", std::move(paths)}});
    }
    json::object out{{"op", "open"}, {"target", utf8::to_valid(record.target)}};
    if (record.program) out["with"] = *record.program;
    emit(std::move(out));
  }

 private:
  // Operations are handed to the loop one at a time: each waits for the one before, so a
  // "settle" holds back every line after it until the application is idle.
  void read_input() {
    std::string line;
    while (std::getline(*input_, line)) {
      // Blank lines are skipped and produce no output.
      if (line.empty()) continue;
      auto done = std::make_shared<std::promise<void>>();
      auto finished = done->get_future();
      // The line is copied into the task. The promise is fulfilled only when handle calls its done
      // callback, which for "settle" may be many loop turns later.
      platform_.post([this, line, done] { handle(line, [done] { done->set_value(); }); });
      // Blocks the reader until the operation finishes, so operations never overlap.
      finished.wait();
    }
    // End of input: let pending work finish, then end the run as the system would.
    platform_.post([this] { settle([this] { platform_.exit(0); }); });
  }

  void emit(json::object object) {
    // Serialised before locking, so the lock covers only the write. Flushing after each line lets
    // a peer reading the stream see every object at once.
    std::string text = json::serialize(object);
    std::lock_guard lock(output_mutex_);
    output_ << text << '\n';
    output_.flush();
  }

  void error(std::string message) { emit(json::object{{"op", "error"}, {"message", std::move(message)}}); }

  // An absent or non-string value gives the fallback, so {"op": 5} reads as an empty op name and
  // is reported as unknown.
  static std::string string_of(const json::object& op, std::string_view key, std::string_view fallback = "") {
    const json::value* value = op.if_contains(key);
    return value && value->is_string() ? std::string(value->get_string()) : std::string(fallback);
  }

  static double number_of(const json::object& op, std::string_view key, double fallback = 0) {
    const json::value* value = op.if_contains(key);
    // Integers and floating-point values both convert to double; anything else gives the fallback.
    return value && value->is_number() ? value->to_number<double>() : fallback;
  }

  // Runs `then` once nothing is queued on the loop and no command is still running.
  void settle(std::function<void()> then) {
    // Before the application is built there is no bridge to ask, so only the loop's queue counts.
    bool idle = platform_.queued_tasks() == 0 && (!app_ || app_->bridge().idle());
    if (idle) return then();
    // When only the bridge is busy, the queue is empty and re-posting at once would spin; a
    // 200-microsecond sleep slows the polling.
    if (platform_.queued_tasks() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Checks again on a later loop turn instead of blocking the loop.
    platform_.post([this, then = std::move(then)]() mutable { settle(std::move(then)); });
  }

  void handle(const std::string& line, const std::function<void()>& done) {
    boost::system::error_code ec;
    json::value parsed = json::parse(line, ec);
    // Malformed lines and JSON that is not an object each produce one error line, and the reader
    // moves on to the next line.
    if (ec || !parsed.is_object()) {
      error("not a JSON object: " + line);
      return done();
    }
    const json::object& op = parsed.get_object();
    std::string name = string_of(op, "op");
    // Window and webview both default to "main".
    std::string window = string_of(op, "window", "main");
    std::string webview = string_of(op, "webview", "main");
    bool found = true;

    if (name == "scheme") {
      found = scheme(op, webview);
    } else if (name == "message") {
      const json::value* text = op.if_contains("text");
      // Only strings reach the handler; the engine drops anything else.
      if (text && text->is_string()) {
        // A missing frame is passed as an empty string. A non-string text posts nothing and raises
        // no error.
        found = platform_.post_message(webview, text->get_string(), string_of(op, "frame"));
      }
    } else if (name == "close") {
      found = platform_.user_close(window);
    } else if (name == "quit") {
      found = quit();
    } else if (name == "signal") {
      std::string signal = string_of(op, "signal");
      // Only these three names are accepted. This already runs on the loop, so terminate is called
      // directly.
      if (signal != "SIGTERM" && signal != "SIGINT" && signal != "SIGHUP") {
        error("unknown signal `" + signal + "`");
        return done();
      }
      platform_.terminate();
    } else if (name == "menu-action") {
      found = platform_.choose_menu_item(string_of(op, "id"));
    } else if (name == "open-urls") {
      std::vector<std::string> urls;
      if (const json::value* list = op.if_contains("urls"); list && list->is_array()) {
        for (const auto& url : list->get_array()) {
          if (url.is_string()) urls.emplace_back(url.get_string());
        }
      }
      // Non-string entries are dropped, and an empty list is still delivered.
      platform_.open_urls(urls);
    } else if (name == "user-activity") {
      std::optional<std::string> url;
      if (op.contains("url") && op.at("url").is_string()) url = std::string(op.at("url").get_string());
      // The activity type defaults to the browsing-web type. The platform's answer is reported
      // whether or not the activity was accepted.
      bool accepted = platform_.user_activity(string_of(op, "type", "NSUserActivityTypeBrowsingWeb"),
                                              url ? std::optional<std::string_view>(*url) : std::nullopt);
      emit(json::object{{"op", "user-activity"}, {"accepted", accepted}});
    } else if (name == "reopen") {
      emit(json::object{{"op", "reopen"}, {"answer", platform_.reopen()}});
    } else if (name == "resize") {
      found = platform_.user_resize(window, {number_of(op, "width"), number_of(op, "height")});
    } else if (name == "move") {
      found = platform_.user_move(window, {number_of(op, "x"), number_of(op, "y")});
    } else if (name == "focus" || name == "blur") {
      found = platform_.set_focus(window, name == "focus");
    } else if (name == "scale") {
      // A missing factor means 1.
      platform_.set_scale_factor(number_of(op, "factor", 1));
    } else if (name == "theme") {
      // Any theme other than "dark", including none, selects Light.
      platform_.set_theme(string_of(op, "theme") == "dark" ? platform::Theme::Dark : platform::Theme::Light);
    } else if (name == "cursor") {
      platform_.set_cursor(platform::Point{number_of(op, "x"), number_of(op, "y")});
    } else if (name == "drag") {
      found = drag(op, webview);
    } else if (name == "crash") {
      found = platform_.crash(webview);
    } else if (name == "settle") {
      // Returns without calling done here. done runs only after the "settled" line, so the reader
      // holds back every following line until then.
      return settle([this, done] {
        emit(json::object{{"op", "settled"}});
        done();
      });
    } else if (name == "state") {
      state();
    } else {
      error("unknown op `" + name + "`");
      return done();
    }
    // A missing target produces an error line, but done is still called.
    if (!found) error("no target for `" + name + "`");
    done();
  }

  // Searches the direct items of each top-level submenu of the installed menu for the predefined
  // Quit item and chooses it, as a user would. With no menu or no such item, it reports no target.
  bool quit() {
    const auto& menu = platform_.installed_menu();
    if (!menu) return false;
    for (const auto& submenu : menu->submenus) {
      for (const auto& item : submenu.items) {
        if (item.type == platform::MenuItem::Type::Predefined && item.kind == platform::PredefinedKind::Quit) {
          return platform_.choose_menu_item(item.id);
        }
      }
    }
    return false;
  }

  bool scheme(const json::object& op, const std::string& webview) {
    platform::HttpRequest request;
    // The method defaults to POST. Only header entries that are pairs of two strings are kept;
    // others are skipped without an error.
    request.method = string_of(op, "method", "POST");
    request.url = string_of(op, "url");
    if (const json::value* headers = op.if_contains("headers"); headers && headers->is_array()) {
      for (const auto& pair : headers->get_array()) {
        if (pair.is_array() && pair.get_array().size() == 2 && pair.get_array()[0].is_string() &&
            pair.get_array()[1].is_string()) {
          request.headers.emplace_back(pair.get_array()[0].get_string(), pair.get_array()[1].get_string());
        }
      }
    }
    // body_base64 takes precedence over body when both are present.
    if (op.contains("body_base64")) {
      auto body = base64_decode(string_of(op, "body_base64"));
      if (!body) {
        error("body_base64 is not valid base64");
        // Returns true, so a bad body produces only this error and not an extra "no target" one.
        return true;
      }
      request.body = std::move(*body);
    } else {
      request.body = string_of(op, "body");
    }
    // The id is echoed unchanged, or as null when absent, so the peer can match the response even
    // when it arrives after later operations.
    json::value id = op.contains("id") ? op.at("id") : json::value(nullptr);
    return platform_.scheme_request(webview, std::move(request), [this, id](platform::HttpResponse response) {
      json::object out{{"op", "response"}, {"id", id}, {"status", response.status},
                       {"headers", headers_json(response.headers)}};
      put_body(out, response.body);
      emit(std::move(out));
    });
  }

  bool drag(const json::object& op, const std::string& webview) {
    static constexpr std::pair<std::string_view, platform::DragPhase> kPhases[] = {
        {"enter", platform::DragPhase::Enter}, {"over", platform::DragPhase::Over},
        {"drop", platform::DragPhase::Drop}, {"leave", platform::DragPhase::Leave}};
    platform::DragEvent event;
    std::string phase = string_of(op, "phase");
    bool known = false;
    for (const auto& [text, value] : kPhases) {
      if (text == phase) {
        event.phase = value;
        known = true;
      }
    }
    if (!known) {
      error("unknown drag phase `" + phase + "`");
      // As with a bad body, returning true avoids a second error line.
      return true;
    }
    if (const json::value* paths = op.if_contains("paths"); paths && paths->is_array()) {
      for (const auto& path : paths->get_array()) {
        if (path.is_string()) event.paths.emplace_back(path.get_string());
      }
    }
    // Missing coordinates default to 0.
    event.position = {number_of(op, "x"), number_of(op, "y")};
    return platform_.drag(webview, event);
  }

  void state() {
    // Reports one "state" line holding the windows, the webviews, the installed menu bar, any
    // shown context menu, the activation flag and the count of in-flight bridge calls. Menus that
    // are absent are reported as null.
    json::array windows;
    for (const auto& w : platform_.window_states()) {
      windows.push_back(json::object{{"label", w.label},
                                     {"title", w.title},
                                     {"outer", rect_json(w.outer_frame)},
                                     {"content", rect_json(w.content_frame)},
                                     {"maximized", w.maximized},
                                     {"minimized", w.minimized},
                                     {"fullscreen", w.fullscreen},
                                     {"focused", w.focused},
                                     {"visible", w.visible}});
    }
    json::array webviews;
    for (const auto& v : platform_.webview_states()) {
      json::array scripts;
      for (const auto& s : v.user_scripts) scripts.push_back(json::string(s));
      json::array schemes;
      for (const auto& s : v.schemes) schemes.push_back(json::string(s));
      webviews.push_back(json::object{{"label", v.label}, {"url", v.url}, {"user_scripts", std::move(scripts)},
                                      {"schemes", std::move(schemes)}});
    }
    json::value menu = nullptr;
    if (const auto& bar = platform_.installed_menu()) {
      json::array submenus;
      for (const auto& submenu : bar->submenus) submenus.push_back(menu_item_json(submenu));
      menu = json::object{{"id", bar->id}, {"items", std::move(submenus)}, {"window_menu", bar->window_menu_id},
                          {"help_menu", bar->help_menu_id}};
    }
    json::value context_menu = nullptr;
    if (const auto& shown = platform_.context_menu()) {
      json::value at = nullptr;
      if (shown->at) at = json::object{{"x", shown->at->x}, {"y", shown->at->y}};
      context_menu = json::object{{"window", shown->window}, {"menu", menu_item_json(shown->menu)}, {"at", at}};
    }
    emit(json::object{{"op", "state"},
                      {"windows", std::move(windows)},
                      {"webviews", std::move(webviews)},
                      {"menu", std::move(menu)},
                      {"context_menu", std::move(context_menu)},
                      {"activated", platform_.activated()},
                      {"calls_in_flight", bridge::calls_in_flight()}});
  }

  std::shared_ptr<std::istream> input_;
  std::ostream& output_;
  // Serialises lines written from the loop thread, from launch observers on other threads and by
  // run's final exit line.
  std::mutex output_mutex_;
  // Constructed after the stream members, with this driver as its sink.
  HeadlessPlatform platform_;
  // Null until the application is built; settle treats null as no pending bridge work.
  shell::Application* app_ = nullptr;
};

}  // namespace

int run_driver(std::shared_ptr<std::istream> input, std::ostream& output, StartOptions options,
               const sigset_t* termination_signals) {
  // Must be created through make_shared, because run calls shared_from_this, which needs an owning
  // shared_ptr.
  auto driver = std::make_shared<Driver>(std::move(input), output);
  return driver->run(std::move(options), termination_signals);
}

}  // namespace tarvelo::driver

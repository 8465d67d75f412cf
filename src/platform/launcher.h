#pragma once
// Handing targets over to the desktop: opening URLs and files with the user's programs,
// and showing files in the file manager.
//
// Threads: any thread, but `open_with` and `reveal` wait for other processes, so call them
// from worker threads (the opener runs them on the task pool), never from the main thread.
// `open_default` returns as soon as the program has been started.

#include <string.h>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::platform {

class Launcher {
 public:
  virtual ~Launcher() = default;

  // Opens `target` (a URL, or an absolute path) with the desktop's default program for
  // it, started apart from this program (a session of its own, standard streams on the
  // null device) and not waited for. Fails only when nothing could be started, with the
  // system's text in the form "{description} (os error {code})".
  virtual std::expected<void, std::string> open_default(const std::string& target) = 0;

  // Opens `target` with the named program and waits for it to finish. A program that ends
  // with failure gives "Launcher {command} failed with {status}"; one that cannot be
  // started, the os-error form above.
  virtual std::expected<void, std::string> open_with(const std::string& target, const std::string& program) = 0;

  // Shows the items (canonical absolute paths) selected in the file manager. An empty
  // list shows nothing and succeeds.
  virtual std::expected<void, std::string> reveal(const std::vector<std::string>& paths) = 0;
};

// "{description} (os error {code})" for an errno value, the description as the C library
// gives it ("No such file or directory (os error 2)").
inline std::string os_error(int code) {
  char buffer[256];
  const char* text = strerror_r(code, buffer, sizeof buffer);  // GNU form: may return a static text
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace tarvelo::platform

#pragma once
// The headless launcher: records what would have been opened or revealed instead of
// doing it, and tells its observer. Any thread.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/launcher.h"

namespace tarvelo::platform::headless {

struct LaunchRecord {
  enum class Kind { Open, Reveal };
  Kind kind = Kind::Open;
  std::string target;                  // Open: the URL or path
  std::optional<std::string> program;  // Open: the named program, if any
  std::vector<std::string> paths;      // Reveal: the items, in order
};

class HeadlessLauncher final : public Launcher {
 public:
  // Called for every record, on the thread that made the request. Set it before the
  // application runs.
  void set_observer(std::function<void(const LaunchRecord&)> observer) { observer_ = std::move(observer); }

  std::expected<void, std::string> open_default(const std::string& target) override;
  std::expected<void, std::string> open_with(const std::string& target, const std::string& program) override;
  std::expected<void, std::string> reveal(const std::vector<std::string>& paths) override;

  std::vector<LaunchRecord> records() const;

 private:
  void record(LaunchRecord record);

  std::function<void(const LaunchRecord&)> observer_;
  mutable std::mutex mutex_;
  std::vector<LaunchRecord> records_;
};

}  // namespace tarvelo::platform::headless

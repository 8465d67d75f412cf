/*
 * Stands in for a launcher: each open, open-with or reveal request is appended to an in-memory
 * list, and success is reported without anything being launched. All three requests go through
 * record, which stores the entry under the mutex and then tells the observer.
 */
#include "platform/headless/headless_launcher.h"

namespace tarvelo::platform::headless {

std::expected<void, std::string> HeadlessLauncher::open_default(const std::string& target) {
  record({.kind = LaunchRecord::Kind::Open, .target = target});
  return {};
}

std::expected<void, std::string> HeadlessLauncher::open_with(const std::string& target, const std::string& program) {
  record({.kind = LaunchRecord::Kind::Open, .target = target, .program = program});
  return {};
}

std::expected<void, std::string> HeadlessLauncher::reveal(const std::vector<std::string>& paths) {
  record({.kind = LaunchRecord::Kind::Reveal, .paths = paths});
  return {};
}

std::vector<LaunchRecord> HeadlessLauncher::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

void HeadlessLauncher::record(LaunchRecord record) {
  {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
  }
  // The observer is called after the lock is released, so it can call records() without
  // deadlocking.
  if (observer_) observer_(record);
}

}  // namespace tarvelo::platform::headless

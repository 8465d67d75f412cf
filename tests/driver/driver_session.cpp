/*
 * Runs the driver on its own thread and connects its input and output streams to two line queues,
 * so a test can push input lines and pull output lines, parsed as JSON objects, while the program
 * runs. Input flows from LineQueue through QueueReadBuffer, which hands the driver one queued line
 * at a time with a newline added. Output flows through QueueWriteBuffer, which queues each
 * completed line. When run_driver returns, the thread closes the output queue, so a waiting reader
 * sees the end instead of a timeout. finish closes the input queue and joins the thread, and the
 * destructor calls it if the test has not.
 */
#include "driver_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <istream>
#include <ostream>
#include <regex>

namespace tarvelo::testing {
namespace {

// A queue of text whose reader blocks until text arrives or the queue is closed.
class LineQueue {
 public:
  void push(std::string line) {
    {
      // Appends under the lock but notifies after the lock is released, so a woken reader does not
      // block at once on the mutex.
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
    }
    changed_.notify_all();
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }
  // Nothing once closed and drained, or after the timeout.
  std::optional<std::string> pop(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate wait returns false only when the timeout passes with the queue open and empty.
    // A closed queue wakes the reader even when it is empty, and the next check then returns
    // nothing.
    if (!changed_.wait_for(lock, timeout, [this] { return closed_ || !lines_.empty(); })) return std::nullopt;
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;
  bool closed_ = false;
};

class QueueReadBuffer : public std::streambuf {
 public:
  explicit QueueReadBuffer(LineQueue& queue) : queue_(queue) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // The hour-long wait keeps the driver blocked until the test sends a line or closes the input.
    // A closed, drained queue reads as end of file.
    auto line = queue_.pop(std::chrono::hours(1));
    if (!line) return traits_type::eof();
    // Lines are queued without a newline, so one is appended to give line-based reads a complete
    // line. current_ owns the bytes the get pointers refer to, so it must not change until the
    // next refill.
    current_ = std::move(*line) + "\n";
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  LineQueue& queue_;
  std::string current_;
};

class QueueWriteBuffer : public std::streambuf {
 public:
  explicit QueueWriteBuffer(LineQueue& queue) : queue_(queue) {}

 protected:
  // No put area is ever set, so every character arrives here one at a time. A newline queues the
  // pending text without the newline. Text after the last newline stays in pending_ until another
  // newline arrives.
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return c;
    if (c == '\n') {
      queue_.push(std::move(pending_));
      pending_.clear();
    } else {
      pending_ += static_cast<char>(c);
    }
    return c;
  }

 private:
  LineQueue& queue_;
  std::string pending_;
};

}  // namespace

class DriverSession::Input {
 public:
  LineQueue queue;
  QueueReadBuffer buffer{queue};
  std::istream stream{&buffer};
};

class DriverSession::Output {
 public:
  LineQueue queue;
  QueueWriteBuffer buffer{queue};
  std::ostream stream{&buffer};
};

DriverSession::DriverSession(StartOptions options)
    : input_(std::make_shared<Input>()), output_(std::make_unique<Output>()) {
  // Fatal reports are appended on the driver thread. Tests read them after finish, when the join
  // has completed the writes.
  options.report_fatal = [this](const std::string& line) { fatal.push_back(line); };
  thread_ = std::thread([this, options = std::move(options)]() mutable {
    // The aliasing shared_ptr shares ownership of Input while pointing at its stream, so the
    // stream lives as long as the driver keeps the pointer.
    status_ = driver::run_driver(std::shared_ptr<std::istream>(input_, &input_->stream), output_->stream,
                                 std::move(options));
    // Closing the output lets pop drain the remaining lines and then report the end at once,
    // instead of waiting out its 20-second timeout.
    output_->queue.close();
  });
}

DriverSession::~DriverSession() {
  if (!finished_) finish();
}

void DriverSession::send(const std::string& line) { input_->queue.push(line); }

boost::json::object DriverSession::pop() {
  auto line = output_->queue.pop(std::chrono::seconds(20));
  if (!line) {
    ADD_FAILURE() << "the driver produced no further output";
    return boost::json::object{{"op", "<none>"}};
  }
  return boost::json::parse(*line).as_object();
}

boost::json::object DriverSession::next(std::string_view op) {
  while (true) {
    boost::json::object line = pop();
    if (line.at("op").as_string() == op || line.at("op").as_string() == "<none>") return line;
    skipped.push_back(std::move(line));
  }
}

std::vector<boost::json::object> DriverSession::settle() {
  // Every line output before the "settled" reply goes to the caller, not to skipped.
  send(R"({"op":"settle"})");
  std::vector<boost::json::object> lines;
  while (true) {
    boost::json::object line = pop();
    if (line.at("op").as_string() == "settled" || line.at("op").as_string() == "<none>") return lines;
    lines.push_back(std::move(line));
  }
}

int DriverSession::finish() {
  if (!finished_) {
    finished_ = true;
    // Closing the input makes the driver's reads hit end of file. The join waits for run_driver to
    // return, so status_ and fatal are complete when finish returns. The finished_ flag makes
    // later calls just return the status.
    input_->queue.close();
    thread_.join();
  }
  return status_;
}

std::string DriverSession::invoke_key() {
  send(R"({"op":"state"})");
  auto state = next("state");
  const auto& scripts = state.at("webviews").at(0).at("user_scripts").as_array();
  // Matches a 20-character key written as a JSON string literal into the first web view's user
  // scripts. The first script that matches supplies the key.
  static const std::regex kKey(R"re(const invokeKey = JSON\.parse\('"([^"]{20})"'\))re");
  for (const auto& script : scripts) {
    std::smatch match;
    std::string text(script.as_string());
    if (std::regex_search(text, match, kKey)) return match[1];
  }
  ADD_FAILURE() << "no invoke key in the page scripts";
  return {};
}

}  // namespace tarvelo::testing

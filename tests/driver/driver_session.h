#pragma once
// An interactive headless driver running on a thread of its own: the test writes input
// lines and reads output lines as they come.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>

#include "driver/driver.h"

namespace tarvelo::testing {

class DriverSession {
 public:
  explicit DriverSession(StartOptions options = {});
  ~DriverSession();

  void send(const std::string& line);
  void send(const boost::json::object& op) { send(boost::json::serialize(op)); }
  // The next output line whose op is `op` (lines before it are kept in `skipped`).
  boost::json::object next(std::string_view op);
  // Sends "settle" and waits for "settled"; returns the lines output meanwhile.
  std::vector<boost::json::object> settle();
  // Ends the input and waits for the program to end; returns its exit status.
  int finish();

  // The invoke key this run wrote into its pages.
  std::string invoke_key();

  std::vector<boost::json::object> skipped;
  std::vector<std::string> fatal;

 private:
  class Input;
  class Output;
  boost::json::object pop();

  std::shared_ptr<Input> input_;
  std::unique_ptr<Output> output_;
  std::thread thread_;
  int status_ = -1;
  bool finished_ = false;
};

}  // namespace tarvelo::testing

#pragma once
// Runs the headless driver in-process on a script of input lines.

#include <string>
#include <vector>

#include <boost/json.hpp>

#include "driver/driver.h"

namespace tarvelo::testing {

struct DriverRun {
  int status = -1;
  std::vector<boost::json::object> output;
  std::vector<std::string> fatal;

  // Output lines whose "op" is `op`, in order.
  std::vector<boost::json::object> ops(std::string_view op) const;
  const boost::json::object& last(std::string_view op) const;
};

DriverRun run_driver_script(const std::vector<std::string>& lines, StartOptions options = {});

}  // namespace tarvelo::testing

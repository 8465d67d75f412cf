/*
 * Runs the driver once over a scripted input and keeps its output as JSON objects for later
 * lookup. run_driver_script joins the lines with newlines into an input stream, collects fatal
 * reports through report_fatal, and parses each output line. ops returns every line with a given
 * op, and last returns the most recent one.
 */
#include "driver_harness.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tarvelo::testing {

std::vector<boost::json::object> DriverRun::ops(std::string_view op) const {
  std::vector<boost::json::object> out;
  for (const auto& line : output) {
    if (line.at("op").as_string() == op) out.push_back(line);
  }
  return out;
}

const boost::json::object& DriverRun::last(std::string_view op) const {
  for (auto it = output.rbegin(); it != output.rend(); ++it) {
    if (it->at("op").as_string() == op) return *it;
  }
  // When nothing matches, a failure is recorded and a static empty object is returned, so callers
  // still get a usable reference.
  static const boost::json::object none;
  ADD_FAILURE() << "no output line with op " << op;
  return none;
}

DriverRun run_driver_script(const std::vector<std::string>& lines, StartOptions options) {
  DriverRun run;
  auto input = std::make_shared<std::istringstream>([&] {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  }());
  std::ostringstream output;
  options.report_fatal = [&run](const std::string& line) { run.fatal.push_back(line); };
  run.status = driver::run_driver(std::move(input), output, std::move(options));
  std::istringstream produced(output.str());
  std::string line;
  while (std::getline(produced, line)) {
    // Every output line must be a JSON object; parse or as_object throws otherwise.
    boost::json::value value = boost::json::parse(line);
    run.output.push_back(value.as_object());
  }
  return run;
}

}  // namespace tarvelo::testing

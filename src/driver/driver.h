#pragma once
// The headless driver: runs the whole application on the headless backend, driven by JSON
// lines (one operation per line) and reporting what happens as JSON lines. The protocol
// is described in docs/headless-driver.md.

#include <istream>
#include <ostream>

#include "lib.h"

namespace tarvelo::driver {

// Runs until the application ends; returns its exit status. Output lines are flushed one
// by one. `options` passes through to the start-up sequence.
int run_driver(std::istream& input, std::ostream& output, StartOptions options = {});

}  // namespace tarvelo::driver

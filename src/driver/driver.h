#pragma once
// The headless driver: runs the whole application on the headless backend, driven by JSON
// lines (one operation per line) and reporting what happens as JSON lines. The protocol
// is described in docs/headless-driver.md.

#include <signal.h>

#include <istream>
#include <memory>
#include <ostream>

#include "lib.h"

namespace tarvelo::driver {

// Runs until the application ends; returns its exit status. Output lines are flushed one
// by one. `options` passes through to the start-up sequence. The input is shared because
// the thread that reads it may still be blocked in a read when the run ends; it lets go
// of the input when it is done. When `termination_signals` is given, the caller has
// blocked those signals in every thread and the driver takes each that arrives as a
// request to end, like the "signal" operation.
int run_driver(std::shared_ptr<std::istream> input, std::ostream& output, StartOptions options = {},
               const sigset_t* termination_signals = nullptr);

}  // namespace tarvelo::driver

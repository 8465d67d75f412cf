// The headless driver executable: JSON lines on standard input, JSON lines on standard
// output. See docs/headless-driver.md.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <unistd.h>

#include "driver/driver.h"

int main() {
  std::ios::sync_with_stdio(false);
  // SIGTERM, SIGINT and SIGHUP end the run like Quit. Blocked here, before any thread
  // starts, so that every thread inherits the mask and the driver's own thread takes them.
  sigset_t termination_signals;
  sigemptyset(&termination_signals);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&termination_signals, signal);
  pthread_sigmask(SIG_BLOCK, &termination_signals, nullptr);
  std::shared_ptr<std::istream> input(&std::cin, [](std::istream*) {});
  int status = tarvelo::driver::run_driver(std::move(input), std::cout, {}, &termination_signals);
  std::cout.flush();
  std::fflush(stderr);
  // The input thread may be blocked on standard input; end without waiting for it.
  _exit(status);
}

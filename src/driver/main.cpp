// The headless driver executable: JSON lines on standard input, JSON lines on standard
// output. See docs/headless-driver.md.
#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "driver/driver.h"

int main() {
  std::ios::sync_with_stdio(false);
  int status = tarvelo::driver::run_driver(std::cin, std::cout);
  std::cout.flush();
  std::fflush(stderr);
  // The input thread may be blocked on standard input; end without waiting for it.
  _exit(status);
}

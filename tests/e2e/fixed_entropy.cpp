// Preloaded into the program by the end-to-end tests that need to know its invoke key
// (LD_PRELOAD): getentropy() hands out a fixed byte pattern instead of random bytes, so
// the key is one the harness can compute (e2e_harness.fixed_entropy_bytes). Test builds
// only; the program itself is unchanged.

#include <cstddef>
#include <cstdlib>

extern "C" {

// Same contract as the C library's: fills `length` bytes (at most 256) and returns 0.
int getentropy(void* buffer, std::size_t length) {
  if (length > 256) return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (std::size_t index = 0; index < length; ++index) {
    bytes[index] = static_cast<unsigned char>(0x5A + 37 * index);
  }
  return 0;
}

}  // extern "C"

namespace {

// The engine's helper processes are started by the program and would inherit the
// preload; they have no use for it, and their sandbox cannot see this file.
[[gnu::constructor]] void keep_out_of_child_processes() { unsetenv("LD_PRELOAD"); }

}  // namespace

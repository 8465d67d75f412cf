// The Tarvelo desktop program: the start-up sequence on the GTK backend.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "context/build_settings.h"
#include "lib.h"
#include "platform/gtk/gtk_platform.h"

namespace {

// A large page call (a megabyte of bytes by message is a few megabytes of text and a
// million JSON values) allocates and frees blocks of several megabytes. With glibc's
// defaults each such block is mapped afresh and unmapped when freed, and on a virtual
// machine the page faults of touching it again cost more than the work itself (measured:
// parsing a 1 MiB byte array's message took 120 ms instead of 11). Blocks up to 32 MiB
// therefore come from the heap, and up to 64 MiB of freed heap is kept for the next call
// instead of being handed back at once.
void keep_large_blocks_for_reuse() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvelo;
  keep_large_blocks_for_reuse();
  platform::gtk::GtkPlatformOptions options;
  // The window system registers the application under the configuration's identifier.
  options.application_id = context::fixed_config_record().identifier;
  // The toolkit sees the program's name and the URLs to open, nothing else.
  std::vector<std::string> urls = url_arguments(argc, argv);
  std::vector<char*> toolkit_argv{argv[0]};
  for (std::string& url : urls) toolkit_argv.push_back(url.data());
  toolkit_argv.push_back(nullptr);
  options.argc = static_cast<int>(toolkit_argv.size()) - 1;
  options.argv = toolkit_argv.data();
  if constexpr (context::build_settings::kTrustTestCertificate) {
    options.trusted_certificate = platform::gtk::TrustedCertificate{
        std::string(context::build_settings::kTestCertificateFile),
        std::string(context::build_settings::kTestCertificateHost)};
  }
  auto platform = platform::gtk::make_gtk_platform(options);
  if (!platform) {
    std::fputs("error while running the application: failed to create the event loop (no display?)\n", stderr);
    return kFatalExitStatus;
  }
  return run(*platform);
}

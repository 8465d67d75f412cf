// The Tarvelo desktop program: the start-up sequence on the GTK backend.
#include <cstdio>

#include "context/app_context.h"
#include "context/build_settings.h"
#include "lib.h"
#include "platform/gtk/gtk_platform.h"

int main(int argc, char** argv) {
  using namespace tarvelo;
  platform::gtk::GtkPlatformOptions options;
  // The window system registers the application under the configuration's identifier.
  options.application_id = context::fixed_config_record().identifier;
  options.argc = argc;
  options.argv = argv;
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

#pragma once
// The GTK 4 + WebKitGTK 6.0 backend of the platform interface.

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace tarvelo::platform::gtk {

// Test builds only: the one certificate trusted for the one host, on top of the system's
// trust store (a test server on 127.0.0.1 with a self-signed certificate).
struct TrustedCertificate {
  std::string pem_path;
  std::string host;
};

struct GtkPlatformOptions {
  // Reverse-DNS application id; also the single-instance name on the session bus.
  std::string application_id;
  // Handed to the GApplication, which uses it only to pass URLs of a second launch to the
  // running instance ("open"). Must outlive run().
  int argc = 0;
  char** argv = nullptr;
  std::optional<TrustedCertificate> trusted_certificate;
  // The folder, under the user's data and cache folders (XDG), that keeps the website data
  // of non-incognito web views: cookies, local storage, caches.
  std::string data_folder_name = "tarvelo";
};

// Call on the thread that will run the loop. Nothing when the application id is not
// valid or no display can be opened.
//
// The backend expects one platform per process; destroy web views and windows before it.
std::unique_ptr<Platform> make_gtk_platform(const GtkPlatformOptions& options);

}  // namespace tarvelo::platform::gtk

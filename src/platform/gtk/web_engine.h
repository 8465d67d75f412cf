#pragma once
// What every web view of the application shares: the web context with its custom schemes,
// and the network sessions. Main thread only.

#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/scheme_router.h"

namespace tarvelo::platform::gtk {

class WebEngine {
 public:
  // Website data goes to `data_folder_name` under the user's data and cache folders.
  WebEngine(std::optional<TrustedCertificate> trusted_certificate, std::string data_folder_name);
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  WebKitWebContext* context() const { return context_; }
  SchemeRouter& schemes() { return schemes_; }

  // The one persistent session (made on first use; its cookies are kept in a database in
  // its data folder), or a new ephemeral one for an incognito view, which keeps nothing.
  // Either refuses downloads and trusts the test certificate when one is configured.
  GObjectRef<WebKitNetworkSession> session(bool incognito);

 private:
  void prepare(WebKitNetworkSession* session);

  WebKitWebContext* context_;
  SchemeRouter schemes_;
  std::optional<TrustedCertificate> trusted_certificate_;
  GObjectRef<GTlsCertificate> certificate_;
  std::string data_folder_name_;
  GObjectRef<WebKitNetworkSession> persistent_session_;
};

}  // namespace tarvelo::platform::gtk

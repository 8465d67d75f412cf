#pragma once
// What every web view of the application shares: the web context with its custom schemes,
// and the network sessions. Main thread only.

#include <webkit/webkit.h>

#include <optional>

#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/scheme_router.h"

namespace tarvelo::platform::gtk {

class WebEngine {
 public:
  explicit WebEngine(std::optional<TrustedCertificate> trusted_certificate);
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  WebKitWebContext* context() const { return context_; }
  SchemeRouter& schemes() { return schemes_; }

  // The persistent default session, or a new ephemeral one for an incognito view. Either
  // refuses downloads and trusts the test certificate when one is configured.
  GObjectRef<WebKitNetworkSession> session(bool incognito);

 private:
  void prepare(WebKitNetworkSession* session);

  WebKitWebContext* context_;
  SchemeRouter schemes_;
  std::optional<TrustedCertificate> trusted_certificate_;
  GObjectRef<GTlsCertificate> certificate_;
  bool default_session_prepared_ = false;
};

}  // namespace tarvelo::platform::gtk

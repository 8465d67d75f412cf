#include "platform/gtk/web_engine.h"

#include <utility>

namespace tarvelo::platform::gtk {

namespace {

gboolean refuse_destination(WebKitDownload* download, char*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;
}

void refuse_download(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
  // Nothing is ever saved: cancelled at once, and again should it still ask where to go.
  g_signal_connect(download, "decide-destination", G_CALLBACK(&refuse_destination), nullptr);
  webkit_download_cancel(download);
}

}  // namespace

WebEngine::WebEngine(std::optional<TrustedCertificate> trusted_certificate)
    : context_(webkit_web_context_get_default()),
      schemes_(context_),
      trusted_certificate_(std::move(trusted_certificate)) {
  if (trusted_certificate_) {
    GError* error = nullptr;
    certificate_ = GObjectRef<GTlsCertificate>::adopt(
        g_tls_certificate_new_from_file(trusted_certificate_->pem_path.c_str(), &error));
    if (error != nullptr) {
      g_warning("test certificate %s not loaded: %s", trusted_certificate_->pem_path.c_str(),
                error->message);
      g_error_free(error);
    }
  }
}

void WebEngine::prepare(WebKitNetworkSession* session) {
  g_signal_connect(session, "download-started", G_CALLBACK(&refuse_download), nullptr);
  if (certificate_) {
    webkit_network_session_allow_tls_certificate_for_host(session, certificate_.get(),
                                                          trusted_certificate_->host.c_str());
  }
}

GObjectRef<WebKitNetworkSession> WebEngine::session(bool incognito) {
  if (incognito) {
    auto session = GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    prepare(session.get());
    return session;
  }
  WebKitNetworkSession* shared = webkit_network_session_get_default();
  if (!default_session_prepared_) {
    prepare(shared);
    default_session_prepared_ = true;
  }
  return GObjectRef<WebKitNetworkSession>::retain(shared);
}

}  // namespace tarvelo::platform::gtk

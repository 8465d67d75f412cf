/*
 * Sets up the shared default web context with its scheme router and hands out network sessions
 * that cancel every download and, when one is configured, accept one certificate for one host. The
 * certificate file is loaded once, in the constructor; prepare applies download refusal and the
 * certificate to each session as it is made. The persistent session is created on first request
 * and shared afterwards; each incognito request gets a fresh ephemeral session.
 */
#include "platform/gtk/web_engine.h"

#include <memory>
#include <utility>

namespace tarvelo::platform::gtk {

namespace {

// Returning TRUE marks the signal handled, so no destination is chosen for the cancelled download.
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

WebEngine::WebEngine(std::optional<TrustedCertificate> trusted_certificate, std::string data_folder_name)
    : context_(webkit_web_context_get_default()),
      schemes_(context_),
      trusted_certificate_(std::move(trusted_certificate)),
      data_folder_name_(std::move(data_folder_name)) {
  // On a load failure a warning is logged and certificate_ stays empty, so prepare then skips the
  // certificate and sessions still refuse downloads.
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
  // certificate_ is only ever set when trusted_certificate_ holds a value, so its host is there to
  // read.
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
  // Website data goes to the folder name under g_get_user_data_dir(), cache under
  // g_get_user_cache_dir(), and cookies to cookies.sqlite inside the data folder.
  if (!persistent_session_) {
    std::unique_ptr<char, decltype(&g_free)> data(
        g_build_filename(g_get_user_data_dir(), data_folder_name_.c_str(), nullptr), &g_free);
    std::unique_ptr<char, decltype(&g_free)> cache(
        g_build_filename(g_get_user_cache_dir(), data_folder_name_.c_str(), nullptr), &g_free);
    persistent_session_ = GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new(data.get(), cache.get()));
    // Cookies otherwise live in memory only, and a restart would sign the user out.
    std::unique_ptr<char, decltype(&g_free)> cookies(g_build_filename(data.get(), "cookies.sqlite", nullptr), &g_free);
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(persistent_session_.get()),
                                                 cookies.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    prepare(persistent_session_.get());
  }
  // Each call returns a new reference while the engine keeps its own, so a caller may drop its
  // reference without ending the shared session.
  return GObjectRef<WebKitNetworkSession>::retain(persistent_session_.get());
}

}  // namespace tarvelo::platform::gtk

#pragma once
// Shared by the bare baseline programs: trust one test certificate for one host, as the
// real program's test builds do. Main thread.

#include <webkit/webkit.h>

#include <cstdio>

inline void trust_test_certificate(const char* pem_path, const char* host) {
  if (pem_path == nullptr) return;
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(pem_path, &error);
  if (certificate == nullptr) {
    std::fprintf(stderr, "cannot read %s: %s\n", pem_path, error->message);
    g_error_free(error);
    return;
  }
  webkit_network_session_allow_tls_certificate_for_host(webkit_network_session_get_default(), certificate, host);
  g_object_unref(certificate);
}

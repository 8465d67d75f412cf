#pragma once
// Reading the body of a custom-scheme request. Main thread only (the thread WebKit hands
// scheme requests to).

#include <webkit/webkit.h>

#include <expected>
#include <string>

namespace tarvelo::platform::gtk {

enum class RequestBodyError {
  // The engine could not produce the body: it refers to data the engine holds outside
  // this process (a Blob, a File, a FormData carrying either).
  ExternalData,
  // The body stream failed while being read.
  ReadFailed,
};

// The request's body bytes; empty when the request has none.
std::expected<std::string, RequestBodyError> read_request_body(WebKitURISchemeRequest* request);

}  // namespace tarvelo::platform::gtk

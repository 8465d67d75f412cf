#pragma once
// The `shell` scheme: serves the compiled-in assets at shell://localhost. Any thread.

#include <string_view>

#include "context/assets.h"
#include "platform/platform.h"

namespace tarvelo::shell {

// Answers a request for `url` ("shell://localhost/path?query#fragment") from the assets;
// `window_origin` goes into Access-Control-Allow-Origin.
platform::HttpResponse serve_asset(const context::Assets& assets, std::string_view url, std::string_view window_origin);

}  // namespace tarvelo::shell

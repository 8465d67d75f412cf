/*
 * Answers shell-scheme requests from the compiled-in assets. path_of pulls the raw path out of the
 * URL, and serve_asset decodes it and tries several candidate file names in a fixed order. The
 * first asset found is returned with status 200, its MIME type and the window's origin; if none is
 * found, a 500 plain-text reply is sent.
 */
#include "shell/asset_protocol.h"

#include <string>

#include "support/url/url.h"

namespace tarvelo::shell {
namespace {

// The path part of an absolute URL, without query and fragment, escapes kept.
std::string_view path_of(std::string_view url) {
  auto scheme_end = url.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? url : url.substr(scheme_end + 3);
  auto path_start = rest.find('/');
  if (path_start == std::string_view::npos) return {};
  rest = rest.substr(path_start);
  return rest.substr(0, rest.find_first_of("?#"));
}

}  // namespace

platform::HttpResponse serve_asset(const context::Assets& assets, std::string_view url, std::string_view window_origin) {
  std::string_view raw = path_of(url);
  // For example, "/docs/" becomes "/docs", and after decoding the candidates are "docs",
  // "docs.html", "docs/index.html" and "index.html".
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = url::percent_decode(raw);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  // The last candidate makes any unmatched path fall back to index.html whenever that asset
  // exists.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    auto bytes = assets.get("/" + candidate);
    if (!bytes) continue;
    return platform::HttpResponse{
        .status = 200,
        .headers = {{"Content-Type", std::string(context::mime_type_for(candidate))},
                    {"Access-Control-Allow-Origin", std::string(window_origin)}},
        .body = std::move(*bytes),
    };
  }
  return platform::HttpResponse{
      .status = 500,
      .headers = {{"Content-Type", "text/plain"}},
      .body = "asset not found: " + path,
  };
}

}  // namespace tarvelo::shell

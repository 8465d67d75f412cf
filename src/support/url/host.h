#pragma once
// The host parser and host serialisation. Internal to the URL parser. Any thread;
// stateless.

#include <optional>
#include <string>
#include <string_view>

#include "support/url/url.h"

namespace tarvelo::url::detail {

// Parses `input` (the raw host text of a URL, still percent-encoded) and appends the
// serialised host to `out`. Hosts of non-special URLs are opaque unless bracketed.
// Returns the kind of host, or nothing on failure (then `out` is left as it was).
std::optional<HostType> append_host(std::string& out, std::string_view input, bool special);

}  // namespace tarvelo::url::detail

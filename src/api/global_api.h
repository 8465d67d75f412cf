#pragma once
// The page-side library `window.__SHELL__`: the scripts that define it, in the order they
// must run (the core API first, then the deep-link, log and opener parts, which attach
// themselves to it). Any thread.

#include <string>
#include <vector>

namespace tarvelo::api {

std::vector<std::string> global_api_scripts();

}  // namespace tarvelo::api

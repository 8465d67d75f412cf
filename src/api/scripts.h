#pragma once
// The global API scripts, embedded at build time from src/api/.

#include <string_view>

namespace tarvelo::api::scripts {

extern const std::string_view core_api;
extern const std::string_view deep_link;
extern const std::string_view log;
extern const std::string_view opener;

}  // namespace tarvelo::api::scripts
